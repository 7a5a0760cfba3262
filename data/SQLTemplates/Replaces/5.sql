-- Backward step $N$: the rows that dropped out of the forward pass at step $N-1$ take the
-- smallest label of the rows that follow them, which have all had their own backward step.
UPDATE _rr_row r
  INNER JOIN (SELECT s.d1 AS part, MIN(s.g) AS g
              FROM _rr_row s
              WHERE s.lvl >= $N-1$
              GROUP BY s.d1) b ON b.part = r.d2
SET r.g = b.g
WHERE r.lvl = $N-1$ - 1 AND b.g < r.g
