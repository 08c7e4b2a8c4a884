#!/bin/sh
# check-layers.sh: fails when a folder of the portable core includes a
# folder above it, or when the core includes <windows.h>. Each line below
# names a folder and the folders it may include besides itself; the core
# reads downwards only:
#   control > bridge, joystick > gamemem > settings > ports; editor > bridge,
#   joystick (the input test uses the cabinet's own rules) > settings; the
#   run's service menu shows the editor's audits and input test, so control
#   reads editor as well (which never reads control).
cd "$(dirname "$0")/.." || exit 2
status=0
while read -r folder allowed; do
  for used in $(grep -rhoE '#[[:space:]]*include[[:space:]]*"[a-z0-9_]+/' "$folder" | sed 's/.*"//; s|/||' | sort -u); do
    case " $folder $allowed " in
      *" $used "*) ;;
      *) echo "$folder/ includes $used/, which is not below it:"
         grep -rnE "#[[:space:]]*include[[:space:]]*\"$used/" "$folder" | sed 's/^/  /'
         status=1 ;;
    esac
  done
done <<'LAYERS'
ports
settings ports
gamemem ports settings
bridge ports settings gamemem
joystick ports settings gamemem
control ports settings gamemem bridge joystick editor
editor ports settings gamemem bridge joystick
launcher platform
LAYERS
if grep -rniE '#[[:space:]]*include[[:space:]]*<windows.h>' settings control gamemem bridge joystick editor ports; then
  echo "the portable core includes <windows.h>"
  status=1
fi
exit $status
