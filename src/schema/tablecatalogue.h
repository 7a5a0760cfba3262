/*
 * Gathers the table and column names that SQL-building code uses as compile-time string constants,
 * one namespace per table, so a name is written as table::column. The text of each constant
 * matches its identifier, so the namespace only scopes it. Many column texts recur across tables
 * (datafile_id, prd_id, provider_id, pricelist_id and others), so either side's constant yields
 * the same column name. Loader tables sit at the top level, shop tables under shop and
 * loader-managed scratch tables under work. listTables pairs the five list tables with their
 * row-id columns for code that treats them alike.
 */
#pragma once

// Names of the tables and columns of the loader database and of the shop
// database. Code that builds SQL names tables and columns through these
// constants; the layout itself is in sql/velmar.sql and sql/shop.sql.
// Shop tables are always written with the shop database name and a dot in
// front of them.

namespace velmar::schema {

namespace provider {
// Every constant is an inline constexpr char array. Each has one definition shared by all
// translation units and decays to const char* wherever one is expected, while sizeof counts the
// terminating zero: sizeof(provider::table) is 9 for the 8 letters of "provider".
inline constexpr const char table[] = "provider";
inline constexpr const char provider_id[] = "provider_id";
inline constexpr const char short_name[] = "short_name";
// Same text as providers_prices::currency_id, but not currencies::id, whose column is plain "id".
inline constexpr const char currency_id[] = "currency_id";
inline constexpr const char deliver_days_def[] = "deliver_days_def";
inline constexpr const char max_days_def[] = "max_days_def";
// Same text as grp_provider::grpprov_id, so either constant names the column when SQL mentions
// both tables.
inline constexpr const char grpprov_id[] = "grpprov_id";
inline constexpr const char prv_phone[] = "prv_phone";
inline constexpr const char prv_address[] = "prv_address";
inline constexpr const char prv_email[] = "prv_email";
inline constexpr const char prv_www[] = "prv_www";
inline constexpr const char prv_comment[] = "prv_comment";
// Same text as delivery_conditions::dlv_id and providers_prices::dlv_id.
inline constexpr const char dlv_id[] = "dlv_id";
inline constexpr const char prv_cst_id[] = "prv_cst_id";
inline constexpr const char prv_sts_id[] = "prv_sts_id";
} // namespace provider

namespace grp_provider {
inline constexpr const char table[] = "grp_provider";
// Shares its text with provider::grpprov_id.
inline constexpr const char grpprov_id[] = "grpprov_id";
inline constexpr const char name[] = "name";
inline constexpr const char grp_system[] = "grp_system";
} // namespace grp_provider

namespace datafile {
inline constexpr const char table[] = "datafile";
// The text "datafile_id" recurs in pricelist, detaillist, crosslist, replacelist and
// provider_article_lists, so any of those constants gives the same column name.
inline constexpr const char datafile_id[] = "datafile_id";
inline constexpr const char filename[] = "filename";
inline constexpr const char isupdate[] = "isupdate";
inline constexpr const char file_owner[] = "file_owner";
inline constexpr const char is_enabled[] = "is_enabled";
inline constexpr const char is_web[] = "is_web";
// Same text as www_sources::www_id.
inline constexpr const char www_id[] = "www_id";
inline constexpr const char www_login[] = "www_login";
inline constexpr const char www_password[] = "www_password";
} // namespace datafile

namespace www_sources {
inline constexpr const char table[] = "www_sources";
// Shares its text with datafile::www_id.
inline constexpr const char www_id[] = "www_id";
inline constexpr const char www_description[] = "www_description";
} // namespace www_sources

namespace pricelist {
// pricelist, detaillist, crosslist and provider_article_lists share the run datafile_id, name,
// tablename, skipstr_num, refresh_date, load_time, load_comment, loaded_file_date,
// use_post_template, prd_id, for_producer, col_detail_code and col_producer with identical text.
// replacelist has the same run without loaded_file_date, so code that handles lists generically
// must not take that column from replacelist.
inline constexpr const char table[] = "pricelist";
// Row id of this list; the same text serves as pricelist_id in price_raw, tmptbl_prdgrp and
// providers_prices.
inline constexpr const char pricelist_id[] = "pricelist_id";
inline constexpr const char datafile_id[] = "datafile_id";
inline constexpr const char name[] = "name";
inline constexpr const char tablename[] = "tablename";
inline constexpr const char skipstr_num[] = "skipstr_num";
inline constexpr const char refresh_date[] = "refresh_date";
inline constexpr const char load_time[] = "load_time";
inline constexpr const char load_comment[] = "load_comment";
inline constexpr const char loaded_file_date[] = "loaded_file_date";
inline constexpr const char use_post_template[] = "use_post_template";
// Same text as producers::prd_id and the prd_id of the other lists.
inline constexpr const char prd_id[] = "prd_id";
inline constexpr const char for_producer[] = "for_producer";
inline constexpr const char col_detail_code[] = "col_detail_code";
inline constexpr const char col_producer[] = "col_producer";
inline constexpr const char col_comment[] = "col_comment";
inline constexpr const char col_price_prov[] = "col_price_prov";
inline constexpr const char col_ppg_name[] = "col_ppg_name";
inline constexpr const char col_det_exists[] = "col_det_exists";
inline constexpr const char col_phand[] = "col_phand";
inline constexpr const char col_min_quantity[] = "col_min_quantity";
inline constexpr const char col_manager_comment[] = "col_manager_comment";
inline constexpr const char col_artikul_provider[] = "col_artikul_provider";
inline constexpr const char col_term[] = "col_term";
inline constexpr const char col_provider[] = "col_provider";
// Same text as provider::provider_id and provider_article_lists::provider_id.
inline constexpr const char provider_id[] = "provider_id";
inline constexpr const char for_provider[] = "for_provider";
// The mixed case is kept in the text as well as the identifier; detaillist and crosslist carry the
// same "UseOEM" text.
inline constexpr const char UseOEM[] = "UseOEM";
inline constexpr const char load_mode[] = "load_mode";
inline constexpr const char is_enabled[] = "is_enabled";
inline constexpr const char clrest[] = "clrest";
inline constexpr const char col_class_name[] = "col_class_name";
// Same text as class_detail::class_id and detaillist::class_id.
inline constexpr const char class_id[] = "class_id";
inline constexpr const char for_class_id[] = "for_class_id";
} // namespace pricelist

namespace detaillist {
// Its id column is detaillist_id, whose text also names the column in detail.
inline constexpr const char table[] = "detaillist";
inline constexpr const char detaillist_id[] = "detaillist_id";
inline constexpr const char datafile_id[] = "datafile_id";
inline constexpr const char name[] = "name";
inline constexpr const char tablename[] = "tablename";
inline constexpr const char skipstr_num[] = "skipstr_num";
inline constexpr const char refresh_date[] = "refresh_date";
inline constexpr const char load_time[] = "load_time";
inline constexpr const char load_comment[] = "load_comment";
inline constexpr const char loaded_file_date[] = "loaded_file_date";
inline constexpr const char use_post_template[] = "use_post_template";
inline constexpr const char prd_id[] = "prd_id";
inline constexpr const char for_producer[] = "for_producer";
inline constexpr const char col_detail_code[] = "col_detail_code";
inline constexpr const char col_producer[] = "col_producer";
inline constexpr const char col_detail_name[] = "col_detail_name";
inline constexpr const char col_detail_weight[] = "col_detail_weight";
inline constexpr const char col_detail_volume[] = "col_detail_volume";
inline constexpr const char col_code_src[] = "col_code_src";
inline constexpr const char col_univers[] = "col_univers";
inline constexpr const char col_translate[] = "col_translate";
inline constexpr const char UseOEM[] = "UseOEM";
inline constexpr const char weight_units[] = "weight_units";
// Same text as detail::univers_id and detail_univers::univers_id.
inline constexpr const char univers_id[] = "univers_id";
inline constexpr const char for_univers_id[] = "for_univers_id";
// Its text "lng_id" matches shop::_languages::lng_id but not detail_names_lng::lng, whose column
// is plain "lng".
inline constexpr const char lng_id[] = "lng_id";
inline constexpr const char for_lng_id[] = "for_lng_id";
inline constexpr const char col_detail_reserve1[] = "col_detail_reserve1";
inline constexpr const char col_detail_reserve2[] = "col_detail_reserve2";
inline constexpr const char col_detail_reserve3[] = "col_detail_reserve3";
inline constexpr const char col_detail_reserve4[] = "col_detail_reserve4";
inline constexpr const char col_detail_thickness[] = "col_detail_thickness";
inline constexpr const char col_detail_width[] = "col_detail_width";
inline constexpr const char col_detail_length[] = "col_detail_length";
inline constexpr const char col_detail_barcode[] = "col_detail_barcode";
inline constexpr const char col_detail_image_file[] = "col_detail_image_file";
inline constexpr const char col_detail_measure[] = "col_detail_measure";
inline constexpr const char col_detail_date_begin[] = "col_detail_date_begin";
inline constexpr const char col_detail_date_end[] = "col_detail_date_end";
inline constexpr const char col_source[] = "col_source";
inline constexpr const char col_source_id[] = "col_source_id";
inline constexpr const char col_class_name[] = "col_class_name";
inline constexpr const char class_id[] = "class_id";
inline constexpr const char for_class_id[] = "for_class_id";
} // namespace detaillist

namespace crosslist {
// The id text crosslist_id also appears in detail_cross and work::_dc_replace.
inline constexpr const char table[] = "crosslist";
inline constexpr const char crosslist_id[] = "crosslist_id";
inline constexpr const char datafile_id[] = "datafile_id";
inline constexpr const char name[] = "name";
inline constexpr const char tablename[] = "tablename";
inline constexpr const char skipstr_num[] = "skipstr_num";
inline constexpr const char refresh_date[] = "refresh_date";
inline constexpr const char load_time[] = "load_time";
inline constexpr const char load_comment[] = "load_comment";
inline constexpr const char loaded_file_date[] = "loaded_file_date";
inline constexpr const char use_post_template[] = "use_post_template";
inline constexpr const char prd_id[] = "prd_id";
inline constexpr const char for_producer[] = "for_producer";
inline constexpr const char col_detail_code[] = "col_detail_code";
inline constexpr const char col_producer[] = "col_producer";
// The numbered columns come in three parallel sets: col_detail_code1..3, col_producer1..3,
// prd_id1..3, for_producer1..3 and UseOEM1..3. They are separate arrays rather than an indexed
// table, so code that walks the three sets has to name each constant in turn.
inline constexpr const char col_detail_code1[] = "col_detail_code1";
inline constexpr const char col_detail_code2[] = "col_detail_code2";
inline constexpr const char col_detail_code3[] = "col_detail_code3";
inline constexpr const char col_producer1[] = "col_producer1";
inline constexpr const char col_producer2[] = "col_producer2";
inline constexpr const char col_producer3[] = "col_producer3";
inline constexpr const char prd_id1[] = "prd_id1";
inline constexpr const char prd_id2[] = "prd_id2";
inline constexpr const char prd_id3[] = "prd_id3";
inline constexpr const char for_producer1[] = "for_producer1";
inline constexpr const char for_producer2[] = "for_producer2";
inline constexpr const char for_producer3[] = "for_producer3";
inline constexpr const char UseOEM[] = "UseOEM";
inline constexpr const char UseOEM1[] = "UseOEM1";
inline constexpr const char UseOEM2[] = "UseOEM2";
inline constexpr const char UseOEM3[] = "UseOEM3";
} // namespace crosslist

namespace replacelist {
// Its id text replacelist_id recurs in detail_replace.
inline constexpr const char table[] = "replacelist";
inline constexpr const char replacelist_id[] = "replacelist_id";
inline constexpr const char datafile_id[] = "datafile_id";
inline constexpr const char name[] = "name";
inline constexpr const char tablename[] = "tablename";
inline constexpr const char skipstr_num[] = "skipstr_num";
inline constexpr const char refresh_date[] = "refresh_date";
inline constexpr const char load_time[] = "load_time";
inline constexpr const char load_comment[] = "load_comment";
inline constexpr const char use_post_template[] = "use_post_template";
inline constexpr const char prd_id[] = "prd_id";
inline constexpr const char for_producer[] = "for_producer";
inline constexpr const char col_detail_code[] = "col_detail_code";
inline constexpr const char col_producer[] = "col_producer";
// Only one numbered code column here, where crosslist has three.
inline constexpr const char col_detail_code1[] = "col_detail_code1";
} // namespace replacelist

namespace provider_article_lists {
// Its row id is prl_id, not a name built from the table name. listTables records it explicitly, so
// code must read idColumn rather than append "_id" to the table.
inline constexpr const char table[] = "provider_article_lists";
inline constexpr const char prl_id[] = "prl_id";
inline constexpr const char datafile_id[] = "datafile_id";
inline constexpr const char name[] = "name";
inline constexpr const char tablename[] = "tablename";
inline constexpr const char skipstr_num[] = "skipstr_num";
inline constexpr const char refresh_date[] = "refresh_date";
inline constexpr const char load_time[] = "load_time";
inline constexpr const char load_comment[] = "load_comment";
inline constexpr const char loaded_file_date[] = "loaded_file_date";
inline constexpr const char use_post_template[] = "use_post_template";
inline constexpr const char prd_id[] = "prd_id";
inline constexpr const char for_producer[] = "for_producer";
inline constexpr const char col_detail_code[] = "col_detail_code";
inline constexpr const char col_producer[] = "col_producer";
inline constexpr const char col_prov_article[] = "col_prov_article";
inline constexpr const char col_provider[] = "col_provider";
inline constexpr const char provider_id[] = "provider_id";
inline constexpr const char for_provider[] = "for_provider";
} // namespace provider_article_lists

namespace price_raw {
// pricelist_id ties each raw row to a pricelist by the same column text. prd_name matches
// producers::prd_name.
inline constexpr const char table[] = "price_raw";
inline constexpr const char pos_id[] = "pos_id";
inline constexpr const char pricelist_id[] = "pricelist_id";
inline constexpr const char code[] = "code";
inline constexpr const char prd_name[] = "prd_name";
inline constexpr const char price_prov[] = "price_prov";
inline constexpr const char phand[] = "phand";
inline constexpr const char comment[] = "comment";
inline constexpr const char det_exist[] = "det_exist";
inline constexpr const char min_quantity[] = "min_quantity";
// The text "prodgrp" recurs in tmptbl_prdgrp, provprodgrp_rate and work::tmpgrp_rate.
inline constexpr const char prodgrp[] = "prodgrp";
inline constexpr const char manager_comment[] = "manager_comment";
inline constexpr const char artikul_from_provider[] = "artikul_from_provider";
inline constexpr const char term[] = "term";
} // namespace price_raw

namespace tmptbl_prdgrp {
// Declared outside work, so it is not among the tables that the work namespace's comment says the
// loader creates and drops itself.
inline constexpr const char table[] = "tmptbl_prdgrp";
inline constexpr const char brand[] = "brand";
inline constexpr const char prodgrp[] = "prodgrp";
inline constexpr const char pricelist_id[] = "pricelist_id";
} // namespace tmptbl_prdgrp

namespace providers_prices {
// Several columns share text with other tables: markup_id with markup, gg_id with group_goods,
// categ_client_id with category_client. stc_id matches shop::stocks::stc_id, a shop table, which
// must carry the shop database prefix in SQL while this one does not.
inline constexpr const char table[] = "providers_prices";
// Same text as provprodgrp_rate::providers_prices_id.
inline constexpr const char providers_prices_id[] = "providers_prices_id";
inline constexpr const char provider_id[] = "provider_id";
inline constexpr const char pricelist_id[] = "pricelist_id";
inline constexpr const char stc_id[] = "stc_id";
inline constexpr const char markup_id[] = "markup_id";
inline constexpr const char gg_id[] = "gg_id";
inline constexpr const char currency_id[] = "currency_id";
inline constexpr const char dlv_id[] = "dlv_id";
inline constexpr const char delivery_days[] = "delivery_days";
inline constexpr const char max_days[] = "max_days";
inline constexpr const char destination[] = "destination";
inline constexpr const char q_delivery[] = "q_delivery";
inline constexpr const char q_remains[] = "q_remains";
inline constexpr const char categ_client_id[] = "categ_client_id";
inline constexpr const char correct_price[] = "correct_price";
} // namespace providers_prices

namespace provprodgrp_rate {
// Links to providers_prices through providers_prices_id and carries both percent and
// client_percent. The text "percent" is also used by markup, group_goods and category_client.
inline constexpr const char table[] = "provprodgrp_rate";
inline constexpr const char ppgr_id[] = "ppgr_id";
inline constexpr const char percent[] = "percent";
inline constexpr const char client_percent[] = "client_percent";
inline constexpr const char providers_prices_id[] = "providers_prices_id";
inline constexpr const char prodgrp[] = "prodgrp";
inline constexpr const char prd_id[] = "prd_id";
} // namespace provprodgrp_rate

namespace detail {
inline constexpr const char table[] = "detail";
// The text "detail_id" matches detail_names_lng::detail_id, but not
// provider_articles::pra_detail_id or the numbered detail_id1/detail_id2 of cross and replace
// tables.
inline constexpr const char detail_id[] = "detail_id";
inline constexpr const char detaillist_id[] = "detaillist_id";
inline constexpr const char code[] = "code";
inline constexpr const char prd_id[] = "prd_id";
inline constexpr const char name[] = "name";
inline constexpr const char weight[] = "weight";
inline constexpr const char volume[] = "volume";
inline constexpr const char code_src[] = "code_src";
inline constexpr const char univers_id[] = "univers_id";
// Has no counterpart among the translate-related detaillist columns; only this table names it.
inline constexpr const char tmp_translate_id[] = "tmp_translate_id";
} // namespace detail

namespace detail_univers {
inline constexpr const char table[] = "detail_univers";
inline constexpr const char univers_id[] = "univers_id";
inline constexpr const char univers_name[] = "univers_name";
} // namespace detail_univers

namespace detail_names_lng {
// The language column here is "lng", unlike the "lng_id" of detaillist and shop::_languages, so
// one constant cannot stand in for the other.
inline constexpr const char table[] = "detail_names_lng";
inline constexpr const char detail_id[] = "detail_id";
inline constexpr const char detail_name[] = "detail_name";
inline constexpr const char lng[] = "lng";
} // namespace detail_names_lng

namespace detail_cross {
// Each row pairs two details through detail_id1 and detail_id2. detail_replace and
// work::_dc_replace use the same two texts.
inline constexpr const char table[] = "detail_cross";
inline constexpr const char cross_id[] = "cross_id";
inline constexpr const char crosslist_id[] = "crosslist_id";
inline constexpr const char detail_id1[] = "detail_id1";
inline constexpr const char detail_id2[] = "detail_id2";
} // namespace detail_cross

namespace detail_replace {
inline constexpr const char table[] = "detail_replace";
inline constexpr const char replace_id[] = "replace_id";
inline constexpr const char replacelist_id[] = "replacelist_id";
inline constexpr const char detail_id1[] = "detail_id1";
inline constexpr const char detail_id2[] = "detail_id2";
// Only detail_replace has this column among the pairing tables.
inline constexpr const char graph_num[] = "graph_num";
} // namespace detail_replace

namespace provider_articles {
// Every column carries the pra_ prefix, so its names differ from detail::detail_id and
// provider::provider_id, and SQL that matches them needs both constants.
inline constexpr const char table[] = "provider_articles";
inline constexpr const char pra_prl_id[] = "pra_prl_id";
inline constexpr const char pra_detail_id[] = "pra_detail_id";
inline constexpr const char pra_provider_id[] = "pra_provider_id";
inline constexpr const char pra_article[] = "pra_article";
} // namespace provider_articles

namespace producers {
// prd_id here is the text that pricelist, detaillist, crosslist, replacelist,
// provider_article_lists, detail and provprodgrp_rate also use.
inline constexpr const char table[] = "producers";
inline constexpr const char prd_id[] = "prd_id";
inline constexpr const char prd_name[] = "prd_name";
inline constexpr const char prd_full_name[] = "prd_full_name";
inline constexpr const char prd_oem[] = "prd_oem";
inline constexpr const char unknown[] = "unknown";
inline constexpr const char isnew[] = "isnew";
inline constexpr const char prd_use_lpad[] = "prd_use_lpad";
inline constexpr const char prd_use_lpad_char[] = "prd_use_lpad_char";
inline constexpr const char prd_use_rpad[] = "prd_use_rpad";
inline constexpr const char prd_use_rpad_char[] = "prd_use_rpad_char";
// The template columns pair with the pad columns above; the text gives no further detail.
inline constexpr const char prd_use_ltemplate[] = "prd_use_ltemplate";
inline constexpr const char prd_use_rtemplate[] = "prd_use_rtemplate";
} // namespace producers

namespace producer_names {
inline constexpr const char table[] = "producer_names";
inline constexpr const char prd_id[] = "prd_id";
inline constexpr const char name[] = "name";
} // namespace producer_names

namespace currencies {
inline constexpr const char table[] = "currencies";
// A plain "id", unlike the provider and providers_prices columns that hold a currency under the
// text "currency_id".
inline constexpr const char id[] = "id";
inline constexpr const char name[] = "name";
inline constexpr const char native[] = "native";
inline constexpr const char position[] = "position";
inline constexpr const char html_sign[] = "html_sign";
inline constexpr const char round_price[] = "round_price";
} // namespace currencies

namespace markup {
inline constexpr const char table[] = "markup";
inline constexpr const char markup_id[] = "markup_id";
inline constexpr const char name[] = "name";
inline constexpr const char percent[] = "percent";
} // namespace markup

namespace group_goods {
inline constexpr const char table[] = "group_goods";
inline constexpr const char gg_id[] = "gg_id";
inline constexpr const char name[] = "name";
inline constexpr const char percent[] = "percent";
} // namespace group_goods

namespace class_detail {
inline constexpr const char table[] = "class_detail";
inline constexpr const char class_id[] = "class_id";
inline constexpr const char name[] = "name";
} // namespace class_detail

namespace delivery_conditions {
inline constexpr const char table[] = "delivery_conditions";
inline constexpr const char dlv_id[] = "dlv_id";
inline constexpr const char name[] = "name";
inline constexpr const char dlv_text[] = "dlv_text";
inline constexpr const char dlv_weight_tax[] = "dlv_weight_tax";
} // namespace delivery_conditions

namespace category_client {
inline constexpr const char table[] = "category_client";
inline constexpr const char categ_client_id[] = "categ_client_id";
inline constexpr const char name[] = "name";
inline constexpr const char def[] = "def";
inline constexpr const char registration_def[] = "registration_def";
inline constexpr const char debt_summ[] = "debt_summ";
inline constexpr const char min_order_summ[] = "min_order_summ";
inline constexpr const char percent[] = "percent";
} // namespace category_client

namespace upload_sessions {
inline constexpr const char table[] = "upload_sessions";
// Also a plain "id". tableName, listId and the file_* columns keep their mixed or lower case
// exactly as written.
inline constexpr const char id[] = "id";
inline constexpr const char sid[] = "sid";
inline constexpr const char login[] = "login";
inline constexpr const char guid[] = "guid";
inline constexpr const char loaded[] = "loaded";
inline constexpr const char size[] = "size";
inline constexpr const char attempts[] = "attempts";
inline constexpr const char tableName[] = "tableName";
inline constexpr const char listId[] = "listId";
inline constexpr const char created[] = "created";
inline constexpr const char file_size[] = "file_size";
inline constexpr const char file_time[] = "file_time";
inline constexpr const char file_hash[] = "file_hash";
} // namespace upload_sessions

// Tables of the shop database.
namespace shop {

namespace customers {
// These texts carry no database name. SQL that uses one without the shop prefix names a table of
// that name in the connection's default database instead.
inline constexpr const char table[] = "customers";
// Same text as stocks::stc_cst_id? No: that column is "stc_cst_id". The texts that point at
// customers (prv_cst_id, stc_cst_id, dcm_cst_id, vlm_cst_id) all differ from "cst_id".
inline constexpr const char cst_id[] = "cst_id";
inline constexpr const char company[] = "company";
inline constexpr const char contact_phone[] = "contact_phone";
inline constexpr const char cst_email[] = "cst_email";
inline constexpr const char cst_ctp_id[] = "cst_ctp_id";
inline constexpr const char cst_category_id[] = "cst_category_id";
inline constexpr const char cst_stm_id[] = "cst_stm_id";
} // namespace customers

namespace stock_managers {
inline constexpr const char table[] = "stock_managers";
inline constexpr const char stm_id[] = "stm_id";
inline constexpr const char stm_default[] = "stm_default";
} // namespace stock_managers

namespace stocks {
inline constexpr const char table[] = "stocks";
// Same text as providers_prices::stc_id in the loader database.
inline constexpr const char stc_id[] = "stc_id";
inline constexpr const char stc_name[] = "stc_name";
inline constexpr const char stc_default[] = "stc_default";
inline constexpr const char stc_cst_id[] = "stc_cst_id";
} // namespace stocks

namespace _languages {
inline constexpr const char table[] = "_languages";
// Same text as detaillist::lng_id.
inline constexpr const char lng_id[] = "lng_id";
inline constexpr const char lng_name[] = "lng_name";
inline constexpr const char lng_default[] = "lng_default";
} // namespace _languages

namespace documents {
inline constexpr const char table[] = "documents";
inline constexpr const char dcm_id[] = "dcm_id";
inline constexpr const char dcm_cst_id[] = "dcm_cst_id";
inline constexpr const char dcm_contractor_cst_id[] = "dcm_contractor_cst_id";
} // namespace documents

namespace cfg_state_styles {
inline constexpr const char table[] = "cfg_state_styles";
inline constexpr const char sts_id[] = "sts_id";
inline constexpr const char sts_style[] = "sts_style";
} // namespace cfg_state_styles

namespace cfg_velmar_users {
inline constexpr const char table[] = "cfg_velmar_users";
inline constexpr const char vlm_login[] = "vlm_login";
inline constexpr const char vlm_mode[] = "vlm_mode";
inline constexpr const char vlm_cst_id[] = "vlm_cst_id";
} // namespace cfg_velmar_users

} // namespace shop

// Work tables that the loader creates and drops itself; they are not part of
// the SQL files.
namespace work {
// Per-load table: this prefix followed by the upload session id.
inline constexpr const char uploadSessionPrefix[] = "upload_session_";
// Name under which post-load templates refer to the per-load table.
inline constexpr const char uploadSessionPlaceholder[] = "velmar_datafiletmp";

namespace detail_tmp {
// Only the table name is given for this work table; none of its columns have constants here.
inline constexpr const char table[] = "detail_tmp";
} // namespace detail_tmp

namespace price_tmp {
inline constexpr const char table[] = "price_tmp";
} // namespace price_tmp

namespace tmp_brand_prodgrp {
// Shares "brand" with tmptbl_prdgrp::brand.
inline constexpr const char table[] = "tmp_brand_prodgrp";
inline constexpr const char brand[] = "brand";
inline constexpr const char producer[] = "producer";
} // namespace tmp_brand_prodgrp

namespace tmpgrp_rate {
// Its columns match the text of provprodgrp_rate::prodgrp and provprodgrp_rate::prd_id.
inline constexpr const char table[] = "tmpgrp_rate";
inline constexpr const char prodgrp[] = "prodgrp";
inline constexpr const char prd_id[] = "prd_id";
} // namespace tmpgrp_rate

namespace _delete_detail {
// Two columns, d and d_new; the code gives nothing more about them.
inline constexpr const char table[] = "_delete_detail";
inline constexpr const char d[] = "d";
inline constexpr const char d_new[] = "d_new";
} // namespace _delete_detail

namespace _dc_replace {
// The four columns repeat the texts of detail_cross: cross_id, detail_id1, detail_id2 and
// crosslist_id.
inline constexpr const char table[] = "_dc_replace";
inline constexpr const char cross_id[] = "cross_id";
inline constexpr const char detail_id1[] = "detail_id1";
inline constexpr const char detail_id2[] = "detail_id2";
inline constexpr const char crosslist_id[] = "crosslist_id";
} // namespace _dc_replace

namespace _dr_replace {
// Same text as detail_replace::replace_id.
inline constexpr const char table[] = "_dr_replace";
inline constexpr const char replace_id[] = "replace_id";
} // namespace _dr_replace

} // namespace work

// A list table and the column that identifies its rows.
struct ListTable {
    // Points at one of the table constants above. Those have static storage, so the pointer stays
    // valid for the whole run.
    const char* table;
    // The row-id column of that table, which is not always the table name plus "_id".
    const char* idColumn;
};

// Five entries in this order: pricelist, detaillist, crosslist, replacelist,
// provider_article_lists. Code can iterate over them with a range-for. For example, the fourth
// entry gives "replacelist" with "replacelist_id", while the fifth gives "provider_article_lists"
// with "prl_id".
inline constexpr ListTable listTables[] = {
    {pricelist::table, pricelist::pricelist_id},
    {detaillist::table, detaillist::detaillist_id},
    {crosslist::table, crosslist::crosslist_id},
    {replacelist::table, replacelist::replacelist_id},
    {provider_article_lists::table, provider_article_lists::prl_id},
};

} // namespace velmar::schema
