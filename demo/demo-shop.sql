-- Demo shop, shop database: stocks, languages and operator accounts.
SET NAMES utf8mb4;

INSERT INTO stock_managers (stm_id, stm_default) VALUES (1, 1);
INSERT INTO stocks (stc_id, stc_name, stc_default, stc_cst_id) VALUES
  (1, 'Основной склад', 1, NULL), (2, 'Склад на Южной', 0, NULL);
INSERT INTO _languages (lng_id, lng_name, lng_default) VALUES
  ('ru', 'Русский', 1), ('en', 'English', 0), ('de', 'Deutsch', 0);
INSERT INTO cfg_state_styles (sts_id, sts_style) VALUES
  (1, 'color: #000000;'), (2, 'color: #808080; font-style: italic;');
INSERT INTO cfg_velmar_users (vlm_login, vlm_mode, vlm_cst_id) VALUES ('velmar', 'all', NULL);
