-- Demo shop, loader database: a few producers, providers and dictionaries to start from.
SET NAMES utf8mb4;

INSERT INTO producers (prd_id, prd_name, prd_full_name, prd_oem, unknown, isnew) VALUES
  (1, 'Неизветный произв.', NULL, 0, 1, 0),
  (2, 'ORVAN', 'Orvan Filtertechnik', 0, 0, 0),
  (3, 'KESTREL', 'Kestrel Bremsen', 0, 0, 0),
  (4, 'ВОЛГАМАШ', 'Волжский машзавод', 1, 0, 0),
  (5, 'TARNOVA', 'Tarnova Automotive', 1, 0, 0);

INSERT INTO producer_names (prd_id, name) VALUES
  (1, 'Неизветный произв.'), (2, 'ORVAN'), (2, 'ORVAN FILTER'), (3, 'KESTREL'),
  (4, 'ВОЛГАМАШ'), (4, 'ВМЗ'), (5, 'TARNOVA');

INSERT INTO currencies (id, name, native, position, html_sign, round_price) VALUES
  (1, 'Рубль', 1, 1, 'руб.', 1),
  (2, 'Евро', 0, 0, '&euro;', 0),
  (3, 'Доллар США', 0, 0, '$', 0);

INSERT INTO grp_provider (grpprov_id, name, grp_system) VALUES
  (1, 'Системные', 1), (2, 'Москва', 0), (3, 'Европа', 0);

INSERT INTO delivery_conditions (dlv_id, name, dlv_text, dlv_weight_tax) VALUES
  (1, 'Самовывоз', 'Со склада поставщика', 0),
  (2, 'Авиа', 'Доставка авиатранспортом', 4.5);

INSERT INTO provider (provider_id, short_name, currency_id, deliver_days_def, max_days_def,
                      grpprov_id, prv_phone, prv_email, dlv_id) VALUES
  (1, 'Автодеталь-Опт', 1, 1, 2, 2, '+7 495 000-00-01', 'price@avtodetal.example', 1),
  (2, 'EuroParts GmbH', 2, 7, 12, 3, '+49 30 0000001', 'lists@europarts.example', 2);

INSERT INTO markup (markup_id, name, percent) VALUES (1, 'Розница', 35), (2, 'Опт', 12);
INSERT INTO group_goods (gg_id, name, percent) VALUES (1, 'Фильтры', 0), (2, 'Тормоза', 5);
INSERT INTO category_client (categ_client_id, name, def, registration_def, debt_summ,
                             min_order_summ, percent) VALUES
  (1, 'Розничный покупатель', 1, 1, 0, 0, 0),
  (2, 'Оптовый покупатель', 0, 0, 50000, 10000, 7);
