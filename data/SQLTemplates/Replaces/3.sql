-- Iteration 0: a row that follows another one (its replaced part is the replacement part
-- of another row) is reached and takes the smallest label of the rows it follows. The
-- first rows of the chains stay at -1.
UPDATE _rr_row r
  INNER JOIN (SELECT p.d2 AS part, MIN(p.g) AS g
              FROM _rr_row p
              GROUP BY p.d2) f ON f.part = r.d1
SET r.lvl = 0, r.g = LEAST(r.g, f.g);
