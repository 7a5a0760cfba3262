UPDATE _rr_row r
  INNER JOIN (SELECT p.d2 AS part, MIN(p.g) AS g
              FROM _rr_row p
              WHERE p.lvl = $N-1$
              GROUP BY p.d2) f ON f.part = r.d1
SET r.lvl = $N$, r.g = LEAST(r.g, f.g)
WHERE r.lvl = $N-1$
