# The migration runner of ./gx backend.
exec bash "$GX_ROOT/tools/gx/tests/migrate.test.sh"
