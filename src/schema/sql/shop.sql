-- Velmar shop database: the shop tables that the loader reads and writes
-- (customers, stock managers, stocks, languages, documents, state styles and
-- loader operator accounts). Run it inside the shop database.

ALTER DATABASE DEFAULT CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;

CREATE TABLE customers (
  cst_id INT NOT NULL AUTO_INCREMENT,
  company VARCHAR(255) NULL DEFAULT NULL,
  contact_phone VARCHAR(255) NULL DEFAULT NULL,
  cst_email VARCHAR(255) NULL DEFAULT NULL,
  cst_ctp_id INT NULL DEFAULT NULL,
  cst_category_id INT NULL DEFAULT NULL,
  cst_stm_id INT NULL DEFAULT NULL,
  PRIMARY KEY (cst_id),
  KEY customers_cst_category_id (cst_category_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE stock_managers (
  stm_id INT NOT NULL AUTO_INCREMENT,
  stm_default INT NULL DEFAULT 0,
  PRIMARY KEY (stm_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE stocks (
  stc_id INT NOT NULL AUTO_INCREMENT,
  stc_name VARCHAR(255) NULL DEFAULT NULL,
  stc_default INT NULL DEFAULT 0,
  stc_cst_id INT NULL DEFAULT NULL,
  PRIMARY KEY (stc_id),
  KEY stocks_stc_cst_id (stc_cst_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE _languages (
  lng_id VARCHAR(16) NOT NULL,
  lng_name VARCHAR(255) NULL DEFAULT NULL,
  lng_default INT NULL DEFAULT 0,
  PRIMARY KEY (lng_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE documents (
  dcm_id INT NOT NULL AUTO_INCREMENT,
  dcm_cst_id INT NULL DEFAULT NULL,
  dcm_contractor_cst_id INT NULL DEFAULT NULL,
  PRIMARY KEY (dcm_id),
  KEY documents_dcm_cst_id (dcm_cst_id),
  KEY documents_dcm_contractor_cst_id (dcm_contractor_cst_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE cfg_state_styles (
  sts_id SMALLINT NOT NULL AUTO_INCREMENT,
  sts_style VARCHAR(255) NULL DEFAULT NULL,
  PRIMARY KEY (sts_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE cfg_velmar_users (
  vlm_login VARCHAR(64) NOT NULL,
  vlm_mode VARCHAR(32) NULL DEFAULT NULL,
  vlm_cst_id INT NULL DEFAULT NULL,
  PRIMARY KEY (vlm_login)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
