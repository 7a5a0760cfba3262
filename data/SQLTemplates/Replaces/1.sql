-- A row without a chain number carries 0.
UPDATE detail_replace dr
  INNER JOIN detail d ON d.detail_id = dr.detail_id1
SET dr.graph_num = 0
WHERE (dr.graph_num IS NULL OR dr.graph_num < 0)
  AND ($PRODUCER_ID$ = 0 OR d.prd_id = $PRODUCER_ID$);
