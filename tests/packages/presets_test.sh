#!/bin/sh
# Usage: presets_test.sh
#
# CMakePresets.json is what cmake/presets writes from the tables, since a
# table edited without it leaves a processor with no preset. Each test
# preset, through the presets that it inherits, fails a run that selects
# no case (noTestsAction), so that a filter that lost its cases, or a
# build that registered none, never passes as a workflow.
. "$(dirname "$0")/lib.sh"
python3 "$source/cmake/presets" --check || fail "CMakePresets.json is not what cmake/presets writes"
python3 - "$source/CMakePresets.json" >"$stage/lax" <<'PY' || fail "CMakePresets.json cannot be read"
import json, sys
tests = {preset["name"]: preset for preset in json.load(open(sys.argv[1]))["testPresets"]}
def action(preset):
    if "noTestsAction" in preset.get("execution", {}):
        return preset["execution"]["noTestsAction"]
    inherits = preset.get("inherits", [])
    for parent in [inherits] if isinstance(inherits, str) else inherits:
        found = action(tests[parent])
        if found:
            return found
    return None
for name, preset in tests.items():
    if not preset.get("hidden") and action(preset) != "error":
        print(name)
PY
[ ! -s "$stage/lax" ] || fail "these test presets pass a run that selects no case: $(cat "$stage/lax")"
