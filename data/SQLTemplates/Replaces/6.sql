-- Rows that meet at a part belong to one chain. The passes have given most of them one
-- label already, the labels that still meet are joined here.
DELETE FROM _rr_part;
INSERT INTO _rr_part (part, g)
  SELECT r.d1, MIN(r.g) FROM _rr_row r GROUP BY r.d1;
INSERT INTO _rr_part (part, g)
  SELECT r.d2, MIN(r.g) FROM _rr_row r GROUP BY r.d2
  ON DUPLICATE KEY UPDATE g = LEAST(_rr_part.g, VALUES(g));
DELETE FROM _rr_link;
INSERT IGNORE INTO _rr_link (a, b)
  SELECT r.g, p.g FROM _rr_row r INNER JOIN _rr_part p ON p.part = r.d1 WHERE p.g < r.g;
INSERT IGNORE INTO _rr_link (a, b)
  SELECT r.g, p.g FROM _rr_row r INNER JOIN _rr_part p ON p.part = r.d2 WHERE p.g < r.g;
INSERT IGNORE INTO _rr_link (a, b)
  SELECT l.b, l.a FROM _rr_link l;
-- Each label that meets another one takes the smallest label it is joined to.
DELETE FROM _rr_final;
INSERT INTO _rr_final (g, c)
  SELECT w.g, MIN(w.c)
  FROM (WITH RECURSIVE reach (g, c) AS (
          SELECT DISTINCT l.a, l.a FROM _rr_link l
          UNION
          SELECT reach.g, l.b FROM reach INNER JOIN _rr_link l ON l.a = reach.c
        )
        SELECT g, c FROM reach) w
  GROUP BY w.g;
UPDATE _rr_row r INNER JOIN _rr_final f ON f.g = r.g SET r.g = f.c;
-- A chain keeps the smallest number it already has, a chain without one gets the next
-- number above the largest in the table.
DELETE FROM _rr_comp;
INSERT INTO _rr_comp (g, num)
  SELECT x.g,
         IF(x.num > 0, x.num,
            (SELECT COALESCE(MAX(dr.graph_num), 0) FROM detail_replace dr)
              + SUM(x.num = 0) OVER (ORDER BY x.g))
  FROM (SELECT r.g, COALESCE(MIN(NULLIF(r.num, 0)), 0) AS num FROM _rr_row r GROUP BY r.g) x;
UPDATE detail_replace dr
  INNER JOIN _rr_row r ON r.replace_id = dr.replace_id
  INNER JOIN _rr_comp c ON c.g = r.g
SET dr.graph_num = c.num;
DROP TEMPORARY TABLE IF EXISTS _rr_row, _rr_part, _rr_cycle, _rr_link, _rr_final, _rr_comp;
