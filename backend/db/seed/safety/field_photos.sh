#!/usr/bin/env bash
# Makes the demo forms' photos real: every seeded photo in the `field` bucket
# whose file is not in the storage folder yet becomes a small JPEG drawn with
# ImageMagick, and its declared size and SHA-256 become those of the file,
# so the photo check passes it and the pages show it.
#
#   bash backend/db/seed/safety/field_photos.sh PG_ROOT PG_PORT DATABASE STORAGE_DIR
#
# The storage folder is the one of the server that serves this database (the
# server keeps an object's bytes at {folder}/{bucket}/{object id}).
set -euo pipefail
# shellcheck source=../../../../tools/gx/lib.sh
. "$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../.." && pwd)/tools/gx/lib.sh"

[ $# -eq 4 ] || gx_die "usage: field_photos.sh PG_ROOT PG_PORT DATABASE STORAGE_DIR"
pgroot=$1 pgport=$2 db=$3 storage=$4
command -v convert >/dev/null || gx_die "ImageMagick's convert is missing, so the demo photos cannot be made."

mkdir -p "$storage/field"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One line per seeded photo: object id, the form's type, its day, its project
# and the photo's place among the form's photos.
gx_psql "$pgroot" "$pgport" "$db" -At -F $'\t' >"$work/photos.tsv" <<'SQL'
select o.id, r.record_type, to_char(r.received_at at time zone coalesce(r.time_zone, 'America/Vancouver'), 'YYYY-MM-DD'),
  coalesce(p.name, 'Site'),
  row_number() over (partition by a.op_id order by a.created_at, a.id)
from storage.objects o
join public.field_attachments a on a.storage_path = o.name
join public.field_records r on r.tenant_id = a.tenant_id and r.id = a.op_id
left join public.projects p on p.tenant_id = r.tenant_id and p.id = r.project_id
where o.bucket_id = 'field' and a.state = 'complete'
order by o.id
SQL

font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
: >"$work/files.tsv"
while IFS=$'\t' read -r object type day project place; do
  file="$storage/field/$object"
  [ -s "$file" ] && continue
  # A shade of its own per photo, from its id, so no two look alike.
  shade=$((16#${object:0:2}))
  case "$type" in
    incident) scene=(-fill "#8d9399" -draw "polygon 120,250 330,200 360,215 150,265"
      -fill "#f2c230" -draw "rectangle 0,228 480,236" -fill "#3b3b3b" -draw "rectangle 0,236 480,240") ;;
    inspection) scene=(-fill "#e8b21e" -draw "roundrectangle 150,170 330,250 12,12"
      -fill "#2f2f2f" -draw "circle 185,255 185,280" -draw "circle 300,255 300,280"
      -fill "#d9a41a" -draw "polygon 250,175 420,90 430,105 265,190") ;;
    *) scene=(-fill "#c9a46a" -draw "rectangle 80,120 90,250" -draw "rectangle $((150 + shade % 40)),120 $((160 + shade % 40)),250"
      -draw "rectangle 250,120 260,250" -draw "rectangle 70,110 340,122" -fill "#e0a273"
      -draw "polygon 60,110 200,$((30 + shade % 30)) 350,110") ;;
  esac
  label=" $project · $day · photo $place "
  text=()
  [ -f "$font" ] && text=(-font "$font" -pointsize 15 -fill white -undercolor "#00000088" -annotate +10+350 "$label")
  convert -size 480x360 "gradient:rgb($((120 + shade % 60)),$((160 + shade % 40)),200)-#e9e3d6" \
    -fill "rgb($((100 + shade % 50)),$((90 + shade % 30)),70)" -draw "rectangle 0,250 480,360" \
    "${scene[@]}" "${text[@]}" -quality 72 "$work/photo.jpg"
  mv "$work/photo.jpg" "$file"
  printf '%s\t%s\t%s\n' "$object" "$(stat -c %s "$file")" "$(sha256sum "$file" | cut -d' ' -f1)" >>"$work/files.tsv"
done <"$work/photos.tsv"

# The declared size and fingerprint of each photo are those of its file.
gx_psql "$pgroot" "$pgport" "$db" -f "$(dirname "${BASH_SOURCE[0]}")/field_photos.psql" <"$work/files.tsv"
gx_say "demo photos: $(wc -l <"$work/files.tsv") made in $storage/field"
