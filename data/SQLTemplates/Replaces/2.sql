-- Work tables of the run. They are temporary, so creating them does not end the run's
-- transaction, and Aria (as the server's own work tables are), which keeps no undo for
-- them and updates them about twice as fast as InnoDB. A copy left by an earlier run on
-- this connection is dropped first.
DROP TEMPORARY TABLE IF EXISTS _rr_row, _rr_part, _rr_cycle, _rr_link, _rr_final, _rr_comp;
-- The replacements of the run: g is the row's chain label (a replace_id of its chain), lvl
-- the forward iteration the row was last reached in, num its number before the run.
CREATE TEMPORARY TABLE _rr_row (
  replace_id INT NOT NULL,
  d1 INT NOT NULL,
  d2 INT NOT NULL,
  num INT NOT NULL,
  g INT NOT NULL,
  lvl INT NOT NULL,
  PRIMARY KEY (replace_id),
  KEY (d1),
  KEY (d2)
) ENGINE=Aria;
CREATE TEMPORARY TABLE _rr_part (
  part INT NOT NULL,
  g INT NOT NULL,
  PRIMARY KEY (part)
) ENGINE=Aria;
CREATE TEMPORARY TABLE _rr_cycle (
  replace_id INT NOT NULL,
  PRIMARY KEY (replace_id)
) ENGINE=Aria;
CREATE TEMPORARY TABLE _rr_link (
  a INT NOT NULL,
  b INT NOT NULL,
  PRIMARY KEY (a, b)
) ENGINE=Aria;
CREATE TEMPORARY TABLE _rr_final (
  g INT NOT NULL,
  c INT NOT NULL,
  PRIMARY KEY (g)
) ENGINE=Aria;
CREATE TEMPORARY TABLE _rr_comp (
  g INT NOT NULL,
  num INT NOT NULL,
  PRIMARY KEY (g),
  KEY (num)
) ENGINE=Aria;
INSERT INTO _rr_row (replace_id, d1, d2, num, g, lvl)
  SELECT dr.replace_id, dr.detail_id1, dr.detail_id2, COALESCE(dr.graph_num, 0), dr.replace_id, -1
  FROM detail_replace dr
    INNER JOIN detail d ON d.detail_id = dr.detail_id1
  WHERE $PRODUCER_ID$ = 0 OR d.prd_id = $PRODUCER_ID$;
