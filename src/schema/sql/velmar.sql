-- Velmar loader database: the permanent tables of the program's own database
-- (suppliers, data files and lists, prices, parts, producers, dictionaries,
-- upload sessions). Run it inside the database that the loader connects to.

-- Work tables that the loader creates without naming a character set take the
-- database default, so the database itself is switched to Windows-1251.

ALTER DATABASE DEFAULT CHARACTER SET cp1251 COLLATE cp1251_general_ci;

-- Suppliers and data files

CREATE TABLE provider (
  provider_id INT NOT NULL AUTO_INCREMENT,
  short_name VARCHAR(255) NULL DEFAULT NULL,
  currency_id INT NULL DEFAULT 1,
  deliver_days_def INT NULL DEFAULT NULL,
  max_days_def INT NULL DEFAULT NULL,
  grpprov_id INT NULL DEFAULT NULL,
  prv_phone VARCHAR(255) NULL DEFAULT NULL,
  prv_address VARCHAR(255) NULL DEFAULT NULL,
  prv_email VARCHAR(255) NULL DEFAULT NULL,
  prv_www VARCHAR(255) NULL DEFAULT NULL,
  prv_comment TEXT NULL,
  dlv_id INT NULL DEFAULT NULL,
  prv_cst_id INT NULL DEFAULT NULL,
  prv_sts_id SMALLINT NULL DEFAULT 1,
  PRIMARY KEY (provider_id),
  KEY provider_grpprov_id (grpprov_id),
  KEY provider_prv_cst_id (prv_cst_id),
  KEY provider_short_name (short_name)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

CREATE TABLE grp_provider (
  grpprov_id INT NOT NULL AUTO_INCREMENT,
  name VARCHAR(255) NULL DEFAULT NULL,
  grp_system INT NOT NULL DEFAULT 0,
  PRIMARY KEY (grpprov_id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

CREATE TABLE datafile (
  datafile_id INT NOT NULL AUTO_INCREMENT,
  filename VARCHAR(255) NULL DEFAULT NULL,
  isupdate INT NULL DEFAULT NULL,
  file_owner VARCHAR(64) NULL DEFAULT NULL,
  is_enabled SMALLINT NULL DEFAULT 1,
  is_web SMALLINT NULL DEFAULT 0,
  www_id VARCHAR(50) NULL DEFAULT NULL,
  www_login VARCHAR(255) NULL DEFAULT NULL,
  www_password VARCHAR(255) NULL DEFAULT NULL,
  PRIMARY KEY (datafile_id),
  KEY datafile_isupdate (isupdate),
  KEY datafile_file_owner (file_owner)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

CREATE TABLE www_sources (
  www_id VARCHAR(50) NOT NULL,
  www_description VARCHAR(255) NULL DEFAULT NULL,
  PRIMARY KEY (www_id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

-- List records: one table per list kind

CREATE TABLE pricelist (
  pricelist_id INT NOT NULL AUTO_INCREMENT,
  datafile_id INT NULL DEFAULT NULL,
  name VARCHAR(80) NULL DEFAULT NULL,
  tablename VARCHAR(255) NULL DEFAULT NULL,
  skipstr_num INT NULL DEFAULT 0,
  refresh_date DATETIME NULL DEFAULT NULL,
  load_time TIME NULL DEFAULT NULL,
  load_comment TEXT NULL,
  loaded_file_date DATETIME NULL DEFAULT NULL,
  use_post_template VARCHAR(255) NULL DEFAULT NULL,
  prd_id INT NULL DEFAULT NULL,
  for_producer INT NULL DEFAULT 0,
  col_detail_code VARCHAR(255) NULL DEFAULT NULL,
  col_producer VARCHAR(255) NULL DEFAULT NULL,
  col_comment VARCHAR(255) NULL DEFAULT NULL,
  col_price_prov VARCHAR(255) NULL DEFAULT NULL,
  col_ppg_name VARCHAR(255) NULL DEFAULT NULL,
  col_det_exists VARCHAR(255) NULL DEFAULT NULL,
  col_phand VARCHAR(255) NULL DEFAULT NULL,
  col_min_quantity VARCHAR(255) NULL DEFAULT NULL,
  col_manager_comment VARCHAR(255) NULL DEFAULT NULL,
  col_artikul_provider VARCHAR(255) NULL DEFAULT NULL,
  col_term VARCHAR(255) NULL DEFAULT NULL,
  col_provider VARCHAR(255) NULL DEFAULT NULL,
  provider_id INT NULL DEFAULT NULL,
  for_provider INT NULL DEFAULT 0,
  UseOEM SMALLINT NULL DEFAULT 0,
  load_mode SMALLINT NULL DEFAULT 0,
  is_enabled SMALLINT NULL DEFAULT 1,
  clrest INT NULL DEFAULT 0,
  col_class_name VARCHAR(255) NULL DEFAULT NULL,
  class_id INT NULL DEFAULT NULL,
  for_class_id INT NULL DEFAULT 0,
  PRIMARY KEY (pricelist_id),
  KEY pricelist_datafile_id (datafile_id),
  KEY pricelist_prd_id (prd_id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

CREATE TABLE detaillist (
  detaillist_id INT NOT NULL AUTO_INCREMENT,
  datafile_id INT NULL DEFAULT NULL,
  name VARCHAR(80) NULL DEFAULT NULL,
  tablename VARCHAR(255) NULL DEFAULT NULL,
  skipstr_num INT NULL DEFAULT 0,
  refresh_date DATETIME NULL DEFAULT NULL,
  load_time TIME NULL DEFAULT NULL,
  load_comment TEXT NULL,
  loaded_file_date DATETIME NULL DEFAULT NULL,
  use_post_template VARCHAR(255) NULL DEFAULT NULL,
  prd_id INT NULL DEFAULT NULL,
  for_producer INT NULL DEFAULT 0,
  col_detail_code VARCHAR(255) NULL DEFAULT NULL,
  col_producer VARCHAR(255) NULL DEFAULT NULL,
  col_detail_name VARCHAR(255) NULL DEFAULT NULL,
  col_detail_weight VARCHAR(255) NULL DEFAULT NULL,
  col_detail_volume VARCHAR(255) NULL DEFAULT NULL,
  col_code_src VARCHAR(255) NULL DEFAULT NULL,
  col_univers VARCHAR(255) NULL DEFAULT NULL,
  col_translate VARCHAR(255) NULL DEFAULT NULL,
  UseOEM SMALLINT NULL DEFAULT 0,
  weight_units INT NULL DEFAULT 1,
  univers_id SMALLINT NULL DEFAULT NULL,
  for_univers_id SMALLINT NULL DEFAULT 0,
  lng_id VARCHAR(16) NULL DEFAULT NULL,
  for_lng_id INT NULL DEFAULT 0,
  col_detail_reserve1 VARCHAR(255) NULL DEFAULT NULL,
  col_detail_reserve2 VARCHAR(255) NULL DEFAULT NULL,
  col_detail_reserve3 VARCHAR(255) NULL DEFAULT NULL,
  col_detail_reserve4 VARCHAR(255) NULL DEFAULT NULL,
  col_detail_thickness VARCHAR(255) NULL DEFAULT NULL,
  col_detail_width VARCHAR(255) NULL DEFAULT NULL,
  col_detail_length VARCHAR(255) NULL DEFAULT NULL,
  col_detail_barcode VARCHAR(255) NULL DEFAULT NULL,
  col_detail_image_file VARCHAR(255) NULL DEFAULT NULL,
  col_detail_measure VARCHAR(255) NULL DEFAULT NULL,
  col_detail_date_begin VARCHAR(255) NULL DEFAULT NULL,
  col_detail_date_end VARCHAR(255) NULL DEFAULT NULL,
  col_source VARCHAR(255) NULL DEFAULT NULL,
  col_source_id VARCHAR(255) NULL DEFAULT NULL,
  col_class_name VARCHAR(255) NULL DEFAULT NULL,
  class_id INT NULL DEFAULT NULL,
  for_class_id INT NULL DEFAULT 0,
  PRIMARY KEY (detaillist_id),
  KEY detaillist_datafile_id (datafile_id),
  KEY detaillist_prd_id (prd_id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

CREATE TABLE crosslist (
  crosslist_id INT NOT NULL AUTO_INCREMENT,
  datafile_id INT NULL DEFAULT NULL,
  name VARCHAR(80) NULL DEFAULT NULL,
  tablename VARCHAR(255) NULL DEFAULT NULL,
  skipstr_num INT NULL DEFAULT 0,
  refresh_date DATETIME NULL DEFAULT NULL,
  load_time TIME NULL DEFAULT NULL,
  load_comment TEXT NULL,
  loaded_file_date DATETIME NULL DEFAULT NULL,
  use_post_template VARCHAR(255) NULL DEFAULT NULL,
  prd_id INT NULL DEFAULT NULL,
  for_producer INT NULL DEFAULT 0,
  col_detail_code VARCHAR(255) NULL DEFAULT NULL,
  col_producer VARCHAR(255) NULL DEFAULT NULL,
  col_detail_code1 VARCHAR(255) NULL DEFAULT NULL,
  col_detail_code2 VARCHAR(255) NULL DEFAULT NULL,
  col_detail_code3 VARCHAR(255) NULL DEFAULT NULL,
  col_producer1 VARCHAR(255) NULL DEFAULT NULL,
  col_producer2 VARCHAR(255) NULL DEFAULT NULL,
  col_producer3 VARCHAR(255) NULL DEFAULT NULL,
  prd_id1 INT NULL DEFAULT NULL,
  prd_id2 INT NULL DEFAULT NULL,
  prd_id3 INT NULL DEFAULT NULL,
  for_producer1 INT NULL DEFAULT 0,
  for_producer2 INT NULL DEFAULT 0,
  for_producer3 INT NULL DEFAULT 0,
  UseOEM SMALLINT NULL DEFAULT 0,
  UseOEM1 SMALLINT NULL DEFAULT 0,
  UseOEM2 SMALLINT NULL DEFAULT 0,
  UseOEM3 SMALLINT NULL DEFAULT 0,
  PRIMARY KEY (crosslist_id),
  KEY crosslist_datafile_id (datafile_id),
  KEY crosslist_prd_id (prd_id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

CREATE TABLE replacelist (
  replacelist_id INT NOT NULL AUTO_INCREMENT,
  datafile_id INT NULL DEFAULT NULL,
  name VARCHAR(80) NULL DEFAULT NULL,
  tablename VARCHAR(255) NULL DEFAULT NULL,
  skipstr_num INT NULL DEFAULT 0,
  refresh_date DATETIME NULL DEFAULT NULL,
  load_time TIME NULL DEFAULT NULL,
  load_comment TEXT NULL,
  use_post_template VARCHAR(255) NULL DEFAULT NULL,
  prd_id INT NULL DEFAULT NULL,
  for_producer INT NULL DEFAULT 0,
  col_detail_code VARCHAR(255) NULL DEFAULT NULL,
  col_producer VARCHAR(255) NULL DEFAULT NULL,
  col_detail_code1 VARCHAR(255) NULL DEFAULT NULL,
  PRIMARY KEY (replacelist_id),
  KEY replacelist_datafile_id (datafile_id),
  KEY replacelist_prd_id (prd_id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

CREATE TABLE provider_article_lists (
  prl_id INT NOT NULL AUTO_INCREMENT,
  datafile_id INT NULL DEFAULT NULL,
  name VARCHAR(80) NULL DEFAULT NULL,
  tablename VARCHAR(255) NULL DEFAULT NULL,
  skipstr_num INT NULL DEFAULT 0,
  refresh_date DATETIME NULL DEFAULT NULL,
  load_time TIME NULL DEFAULT NULL,
  load_comment TEXT NULL,
  loaded_file_date DATETIME NULL DEFAULT NULL,
  use_post_template VARCHAR(255) NULL DEFAULT NULL,
  prd_id INT NULL DEFAULT NULL,
  for_producer INT NULL DEFAULT 0,
  col_detail_code VARCHAR(255) NULL DEFAULT NULL,
  col_producer VARCHAR(255) NULL DEFAULT NULL,
  col_prov_article VARCHAR(255) NULL DEFAULT NULL,
  col_provider VARCHAR(255) NULL DEFAULT NULL,
  provider_id INT NULL DEFAULT NULL,
  for_provider INT NULL DEFAULT 0,
  PRIMARY KEY (prl_id),
  KEY provider_article_lists_datafile_id (datafile_id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

-- Prices

CREATE TABLE price_raw (
  pos_id INT NOT NULL AUTO_INCREMENT,
  pricelist_id INT NULL DEFAULT NULL,
  code VARCHAR(50) NULL DEFAULT NULL,
  prd_name VARCHAR(255) NULL DEFAULT NULL,
  price_prov DECIMAL(15,2) NULL DEFAULT NULL,
  phand DECIMAL(15,2) NULL DEFAULT NULL,
  comment VARCHAR(500) NULL DEFAULT NULL,
  det_exist VARCHAR(20) NULL DEFAULT NULL,
  min_quantity DECIMAL(15,3) NULL DEFAULT NULL,
  prodgrp VARCHAR(50) NULL DEFAULT NULL,
  manager_comment VARCHAR(80) NULL DEFAULT NULL,
  artikul_from_provider VARCHAR(100) NULL DEFAULT NULL,
  term INT NULL DEFAULT NULL,
  PRIMARY KEY (pos_id),
  UNIQUE KEY price_raw_list_code_producer (pricelist_id, code, prd_name),
  KEY price_raw_list_article (pricelist_id, artikul_from_provider)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

CREATE TABLE tmptbl_prdgrp (
  brand VARCHAR(255) NOT NULL DEFAULT '',
  prodgrp VARCHAR(50) NOT NULL DEFAULT '',
  pricelist_id INT NOT NULL DEFAULT 0,
  UNIQUE KEY tmptbl_prdgrp_brand_group_list (brand, prodgrp, pricelist_id),
  KEY tmptbl_prdgrp_pricelist_id (pricelist_id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

CREATE TABLE providers_prices (
  providers_prices_id INT NOT NULL AUTO_INCREMENT,
  provider_id INT NULL DEFAULT NULL,
  pricelist_id INT NULL DEFAULT NULL,
  stc_id INT NULL DEFAULT NULL,
  markup_id INT NULL DEFAULT NULL,
  gg_id INT NULL DEFAULT NULL,
  currency_id INT NULL DEFAULT NULL,
  dlv_id INT NULL DEFAULT NULL,
  delivery_days INT NULL DEFAULT NULL,
  max_days INT NULL DEFAULT NULL,
  destination TEXT CHARACTER SET utf8mb4 NULL,
  q_delivery SMALLINT NULL DEFAULT NULL,
  q_remains SMALLINT NULL DEFAULT NULL,
  categ_client_id INT NULL DEFAULT NULL,
  correct_price DECIMAL(15,4) NULL DEFAULT 0,
  PRIMARY KEY (providers_prices_id),
  KEY providers_prices_provider_id (provider_id),
  KEY providers_prices_pricelist_id (pricelist_id),
  KEY providers_prices_markup_id (markup_id),
  KEY providers_prices_gg_id (gg_id),
  KEY providers_prices_dlv_id (dlv_id),
  KEY providers_prices_categ_client_id (categ_client_id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

CREATE TABLE provprodgrp_rate (
  ppgr_id INT NOT NULL AUTO_INCREMENT,
  percent DECIMAL(15,2) NULL DEFAULT NULL,
  client_percent DECIMAL(15,2) NULL DEFAULT NULL,
  providers_prices_id INT NOT NULL DEFAULT 0,
  prodgrp VARCHAR(50) NOT NULL DEFAULT '',
  prd_id INT NOT NULL DEFAULT 0,
  PRIMARY KEY (ppgr_id),
  UNIQUE KEY provprodgrp_rate_attachment_group_producer (providers_prices_id, prodgrp, prd_id),
  KEY provprodgrp_rate_prd_id (prd_id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

-- Nomenclature, crosses, replacements and supplier articles

CREATE TABLE detail (
  detail_id INT NOT NULL AUTO_INCREMENT,
  detaillist_id INT NULL DEFAULT NULL,
  code VARCHAR(50) NULL DEFAULT NULL,
  prd_id INT NULL DEFAULT NULL,
  name VARCHAR(80) NULL DEFAULT NULL,
  weight DECIMAL(15,3) NULL DEFAULT NULL,
  volume DECIMAL(15,3) NULL DEFAULT NULL,
  code_src VARCHAR(50) NULL DEFAULT NULL,
  univers_id SMALLINT NULL DEFAULT NULL,
  tmp_translate_id INT NULL DEFAULT NULL,
  PRIMARY KEY (detail_id),
  UNIQUE KEY detail_code_prd_id (code, prd_id),
  KEY detail_prd_id (prd_id),
  KEY detail_detaillist_id (detaillist_id, tmp_translate_id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

CREATE TABLE detail_univers (
  univers_id SMALLINT NOT NULL,
  univers_name VARCHAR(255) NULL DEFAULT NULL,
  PRIMARY KEY (univers_id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

CREATE TABLE detail_names_lng (
  detail_id INT NOT NULL,
  detail_name VARCHAR(80) NULL DEFAULT NULL,
  lng VARCHAR(16) NOT NULL,
  PRIMARY KEY (detail_id, lng)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

CREATE TABLE detail_cross (
  cross_id INT NOT NULL AUTO_INCREMENT,
  crosslist_id INT NULL DEFAULT NULL,
  detail_id1 INT NOT NULL DEFAULT 0,
  detail_id2 INT NOT NULL DEFAULT 0,
  PRIMARY KEY (cross_id),
  UNIQUE KEY detail_cross_pair (detail_id1, detail_id2),
  KEY detail_cross_detail_id2 (detail_id2),
  KEY detail_cross_crosslist_id (crosslist_id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

CREATE TABLE detail_replace (
  replace_id INT NOT NULL AUTO_INCREMENT,
  replacelist_id INT NULL DEFAULT NULL,
  detail_id1 INT NOT NULL DEFAULT 0,
  detail_id2 INT NOT NULL DEFAULT 0,
  graph_num INT NOT NULL DEFAULT 0,
  PRIMARY KEY (replace_id),
  UNIQUE KEY detail_replace_pair (detail_id1, detail_id2),
  KEY detail_replace_detail_id2 (detail_id2),
  KEY detail_replace_replacelist_id (replacelist_id),
  KEY detail_replace_graph_num (graph_num)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

CREATE TABLE provider_articles (
  pra_prl_id INT NULL DEFAULT NULL,
  pra_detail_id INT NULL DEFAULT NULL,
  pra_provider_id INT NOT NULL DEFAULT 0,
  pra_article VARCHAR(30) NOT NULL DEFAULT '',
  UNIQUE KEY provider_articles_provider_article (pra_provider_id, pra_article),
  KEY provider_articles_prl_id (pra_prl_id),
  KEY provider_articles_detail_id (pra_detail_id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

-- Producers

CREATE TABLE producers (
  prd_id INT NOT NULL AUTO_INCREMENT,
  prd_name VARCHAR(255) NULL DEFAULT NULL,
  prd_full_name VARCHAR(255) NULL DEFAULT NULL,
  prd_oem INT NULL DEFAULT 0,
  unknown INT NULL DEFAULT 0,
  isnew INT NULL DEFAULT 1,
  prd_use_lpad INT NULL DEFAULT 0,
  prd_use_lpad_char VARCHAR(10) NULL DEFAULT NULL,
  prd_use_rpad INT NULL DEFAULT 0,
  prd_use_rpad_char VARCHAR(10) NULL DEFAULT NULL,
  prd_use_ltemplate VARCHAR(255) NULL DEFAULT NULL,
  prd_use_rtemplate VARCHAR(255) NULL DEFAULT NULL,
  PRIMARY KEY (prd_id),
  UNIQUE KEY producers_prd_name (prd_name)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

CREATE TABLE producer_names (
  prd_id INT NOT NULL DEFAULT 0,
  name VARCHAR(255) NOT NULL,
  UNIQUE KEY producer_names_prd_id_name (prd_id, name),
  KEY producer_names_name (name)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

-- Reference dictionaries

CREATE TABLE currencies (
  id INT NOT NULL AUTO_INCREMENT,
  name VARCHAR(50) NULL DEFAULT NULL,
  native SMALLINT NULL DEFAULT 0,
  position INT NULL DEFAULT 0,
  html_sign VARCHAR(10) NULL DEFAULT NULL,
  round_price SMALLINT NULL DEFAULT 0,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

CREATE TABLE markup (
  markup_id INT NOT NULL AUTO_INCREMENT,
  name VARCHAR(255) NULL DEFAULT NULL,
  percent DECIMAL(15,2) NULL DEFAULT NULL,
  PRIMARY KEY (markup_id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

CREATE TABLE group_goods (
  gg_id INT NOT NULL AUTO_INCREMENT,
  name VARCHAR(255) NULL DEFAULT NULL,
  percent DECIMAL(15,2) NULL DEFAULT NULL,
  PRIMARY KEY (gg_id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

CREATE TABLE class_detail (
  class_id INT NOT NULL AUTO_INCREMENT,
  name VARCHAR(255) NULL DEFAULT NULL,
  PRIMARY KEY (class_id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

CREATE TABLE delivery_conditions (
  dlv_id INT NOT NULL AUTO_INCREMENT,
  name VARCHAR(50) NULL DEFAULT NULL,
  dlv_text TEXT NULL,
  dlv_weight_tax DECIMAL(15,4) NULL DEFAULT 0,
  PRIMARY KEY (dlv_id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

CREATE TABLE category_client (
  categ_client_id INT NOT NULL AUTO_INCREMENT,
  name VARCHAR(255) NULL DEFAULT NULL,
  def INT NULL DEFAULT 0,
  registration_def INT NULL DEFAULT 0,
  debt_summ DECIMAL(15,3) NULL DEFAULT NULL,
  min_order_summ DECIMAL(15,3) NULL DEFAULT NULL,
  percent DECIMAL(15,2) NULL DEFAULT NULL,
  PRIMARY KEY (categ_client_id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

-- Loader bookkeeping

CREATE TABLE upload_sessions (
  id INT NOT NULL AUTO_INCREMENT,
  sid VARCHAR(255) NULL DEFAULT NULL,
  login VARCHAR(255) NULL DEFAULT NULL,
  guid VARCHAR(64) NULL DEFAULT NULL,
  loaded INT NULL DEFAULT 0,
  size INT NULL DEFAULT -1,
  attempts INT NULL DEFAULT 0,
  tableName VARCHAR(64) NULL DEFAULT NULL,
  listId INT NULL DEFAULT NULL,
  created DATETIME NULL DEFAULT NULL,
  file_size BIGINT NULL DEFAULT NULL,
  file_time BIGINT NULL DEFAULT NULL,
  file_hash VARCHAR(64) NULL DEFAULT NULL,
  PRIMARY KEY (id),
  KEY upload_sessions_sid_login (sid, login)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

-- What a list's file looked like when its columns were mapped: the header text above each
-- mapped column, and the header's row. A load compares the file with it before it stores.
CREATE TABLE list_header_signature (
  list_table VARCHAR(32) NOT NULL,
  list_id INT NOT NULL,
  field VARCHAR(64) NOT NULL,
  file_column VARCHAR(255) NOT NULL,
  header_text VARCHAR(255) NOT NULL,
  header_row INT NOT NULL,
  PRIMARY KEY (list_table, list_id, field)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

-- Lists whose file has no header worth comparing: their loads do not compare.
CREATE TABLE list_header_unchecked (
  list_table VARCHAR(32) NOT NULL,
  list_id INT NOT NULL,
  PRIMARY KEY (list_table, list_id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

-- A price list's own limits of the guard that holds a suspicious load; NULL: the settings'.
CREATE TABLE list_guard (
  list_table VARCHAR(32) NOT NULL,
  list_id INT NOT NULL,
  removed_percent INT NULL DEFAULT NULL,
  changed_percent INT NULL DEFAULT NULL,
  ratio_factor INT NULL DEFAULT NULL,
  PRIMARY KEY (list_table, list_id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;
