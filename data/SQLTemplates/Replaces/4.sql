-- Forward step $N$: a row reached at $N-1$ that follows a row reached at $N-1$ is reached
-- again and takes the smallest label of the rows it follows. Rows that no longer follow
-- one drop out, so the count of changed rows shrinks from step to step and stays the same
-- only when every row left lies on a closed path of replacements or behind one.
UPDATE _rr_row r
  INNER JOIN (SELECT p.d2 AS part, MIN(p.g) AS g
              FROM _rr_row p
              WHERE p.lvl = $N-1$
              GROUP BY p.d2) f ON f.part = r.d1
SET r.lvl = $N$, r.g = LEAST(r.g, f.g)
WHERE r.lvl = $N-1$
