-- Invites are written only by database functions. Keep the table's write
-- rights as on every other table, so that a direct write from the page is
-- filtered by row security and touches no row, rather than failing on rights.
-- Only the token hash stays unreadable.
grant insert, update, delete on public.invites to authenticated;
