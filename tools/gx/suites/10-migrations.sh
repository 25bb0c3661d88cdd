# The migration runner of ./gx backend, and the office's backups, restore and upgrades.
status=0
bash "$GX_ROOT/tools/gx/tests/migrate.test.sh" || status=1
echo "--- office backups, restore and upgrades"
bash "$GX_ROOT/tools/gx/tests/office.test.sh" || status=1
exit $status
