-- Rows that meet at a part belong to one chain. The passes have given most of them one
-- label already, the labels that still meet are joined here.
-- The parts where rows of different labels meet, with the smallest label there.
DELETE FROM _rr_part;
INSERT INTO _rr_part (part, g)
  SELECT u.part, MIN(u.g)
  FROM (SELECT r.d1 AS part, r.g FROM _rr_row r
        UNION ALL
        SELECT r.d2, r.g FROM _rr_row r) u
  GROUP BY u.part
  HAVING MIN(u.g) < MAX(u.g);
DELETE FROM _rr_link;
INSERT IGNORE INTO _rr_link (a, b)
  SELECT r.g, p.g FROM _rr_part p INNER JOIN _rr_row r ON r.d1 = p.part WHERE r.g > p.g;
INSERT IGNORE INTO _rr_link (a, b)
  SELECT r.g, p.g FROM _rr_part p INNER JOIN _rr_row r ON r.d2 = p.part WHERE r.g > p.g;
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
