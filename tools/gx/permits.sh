# ./gx permits scan: reads every enabled city permit feed now, with the
# server's own readers, into the local backend's database, and prints what
# each feed gave. The local backend reads the sample exports in
# backend/server/permits/samples unless GX_PERMIT_SAMPLES_DIR says otherwise
# (empty: the cities' own addresses, or GX_PERMIT_FEED_<ID>).
# shellcheck shell=bash

cmd_permits() {
  case "${1:-}" in
    scan)
      local root
      gx_ensure_secrets
      root=$(run_pgroot)
      gx_pg_running "$root" || gx_die "The local backend is not running: start it with ./gx backend start."
      [ -x "$GX_SERVER_BIN" ] || gx_die "The server is not built yet: run ./gx build first."
      GX_DATABASE_URL=$(gx_db_url "$root" "$GX_PG_PORT" "$GX_DB_NAME") \
        GX_PERMIT_SAMPLES_DIR=${GX_PERMIT_SAMPLES_DIR-$GX_ROOT/backend/server/permits/samples} \
        "$GX_SERVER_BIN" scan-permits
      ;;
    *) gx_die "usage: ./gx permits scan" ;;
  esac
}
