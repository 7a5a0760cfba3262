-- Replacements that can be in no chain: a part replaced by itself or by a part that no
-- longer exists, and in the full run also a row whose replaced part no longer exists.
DELETE dr FROM detail_replace dr
  LEFT JOIN detail d1 ON d1.detail_id = dr.detail_id1
  LEFT JOIN detail d2 ON d2.detail_id = dr.detail_id2
WHERE (dr.detail_id1 = dr.detail_id2 OR d1.detail_id IS NULL OR d2.detail_id IS NULL)
  AND ($PRODUCER_ID$ = 0 OR d1.prd_id = $PRODUCER_ID$);
