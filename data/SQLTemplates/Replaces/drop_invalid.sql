-- The forward pass stopped shrinking at iteration $N$: the rows still reached lie on a
-- closed path of replacements or behind one. The rows on such a path are removed: a row
-- lies on one when its replaced part can be reached again from its replacement part.
DELETE FROM _rr_cycle;
INSERT INTO _rr_cycle (replace_id)
  SELECT r.replace_id
  FROM (WITH RECURSIVE reach (start_id, part) AS (
          SELECT s.replace_id, s.d2 FROM _rr_row s WHERE s.lvl = $N$
          UNION
          SELECT reach.start_id, n.d2
          FROM reach INNER JOIN _rr_row n ON n.d1 = reach.part AND n.lvl = $N$
        )
        SELECT start_id, part FROM reach) w
    INNER JOIN _rr_row r ON r.replace_id = w.start_id AND r.d1 = w.part;
DELETE dr FROM detail_replace dr
  INNER JOIN _rr_cycle c ON c.replace_id = dr.replace_id
  INNER JOIN detail d ON d.detail_id = dr.detail_id1
WHERE $PRODUCER_ID$ = 0 OR d.prd_id = $PRODUCER_ID$;
DELETE r FROM _rr_row r INNER JOIN _rr_cycle c ON c.replace_id = r.replace_id;
-- The labels of the rows behind a removed path may have come through it: they start again.
UPDATE _rr_row SET g = replace_id WHERE lvl = $N$;
