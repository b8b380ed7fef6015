#!/usr/bin/env bash
# Runs the playbook for real against this machine through Ansible's local
# connection and checks what came home. The inventory names this machine
# twice (so that there are two results to compare), a host whose zorm is
# missing and a host that does not answer: both must be reported while the
# others still count, and the two results added to the controller's archive,
# verified once. Everything Ansible writes goes into a temporary folder.
# Usage: fleet_test.sh PLAYBOOK ZORM
set -euo pipefail
playbook=$1
zorm=${2:-}
if ! command -v ansible-playbook >/dev/null; then
    echo "skipped: ansible-playbook is not installed (Debian: ansible-core)"
    exit 77
fi
if [[ -z $zorm || ! -x $zorm ]]; then
    echo "skipped: zorm is not built in this build tree"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/ansible.cfg"
export ANSIBLE_CONFIG=$work/ansible.cfg ANSIBLE_HOME=$work/ansible ANSIBLE_LOCAL_TEMP=$work/ansible/tmp \
       ANSIBLE_REMOTE_TEMP=$work/ansible/remote-tmp ANSIBLE_ASYNC_DIR=$work/ansible/async \
       ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0

# Settings that every host shares go into the inventory, not -e, so that the
# hosts below can still override them. The inventory is written as JSON (which
# is YAML) so that no path needs quoting by hand.
python3 - "$work" "$zorm" > "$work/inventory.yml" <<'INVENTORY'
import json, sys
work, zorm = sys.argv[1:]
local_host = lambda name: {"zorm_fleet_remote_dir": f"{work}/host/{name}"}
print(json.dumps({"all": {
    "vars": {
        "ansible_connection": "local",
        "ansible_python_interpreter": "{{ ansible_playbook_python }}",
        "zorm_fleet_zorm": zorm,
        "zorm_fleet_controller_zorm": zorm,
        "zorm_fleet_dir": f"{work}/fleet",
        "zorm_fleet_programs": ["analyzer-i16", "analyzer-f64"],
        "zorm_fleet_repeat": 1,
        "zorm_fleet_memory": 33554432,
        "zorm_fleet_timeout": 1500,
        "zorm_fleet_poll": 5,
        "zorm_fleet_archive": f"{work}/archive.sqlite",
        "zorm_fleet_archive_tags": ["fleet-test"],
    },
    "hosts": {
        "here-1": local_host("here-1"),
        "here-2": local_host("here-2"),
        "no-zorm": local_host("no-zorm") | {"zorm_fleet_zorm": f"{work}/missing/zorm"},
        "silent": {"ansible_connection": "ssh", "ansible_host": "127.0.0.1", "ansible_port": 1,
                   "zorm_fleet_connect_timeout": 3},
    },
}}, indent=2))
INVENTORY

status=0
ansible-playbook -i "$work/inventory.yml" "$playbook" > "$work/playbook.log" 2>&1 || status=$?

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
fleet=$work/fleet
# A failed host makes the whole command fail, after the comparison.
[[ $status -eq 2 ]] || fail "ansible-playbook exited with $status, not 2"
grep -q 'failed hosts: no-zorm, silent ' "$work/playbook.log" || fail "the failed hosts are not named"
for host in here-1 here-2; do
    for file in result.json analyzer-i16/1/RESULTS analyzer-i16/1/console.txt \
                analyzer-f64/1/RESULTS analyzer-f64/1/console.txt quips.png; do
        [[ -s $fleet/$host/$file ]] || fail "$host: $file did not come home"
    done
    "$zorm" verify "$fleet/$host/result.json" || fail "$host: result.json does not verify"
    grep -qx "$host: ok" "$fleet/summary.txt" || fail "$host is not ok in the summary"
    [[ ! -e $work/host/$host/result ]] || fail "$host: its copy was not removed"
done
grep -q '^no-zorm: .*no zorm at ' "$fleet/summary.txt" || fail "the summary does not say no-zorm lacks zorm"
grep -q '^silent: Wait for the host to answer' "$fleet/summary.txt" || fail "the summary does not say silent did not answer"
[[ ! -e $fleet/no-zorm && ! -e $fleet/silent ]] || fail "a failed host has a result folder"
[[ -s $fleet/compare.txt ]] || fail "compare.txt was not written"
[[ -s $fleet/compare.png ]] || fail "compare.png was not drawn"
# The report covers the two verified hosts and no failed one.
if [[ -s $fleet/report.html ]]; then
    report=$(<"$fleet/report.html")
    for host in here-1 here-2; do
        [[ $report == *"$fleet/$host/result.json"* ]] || fail "report.html does not show $host"
    done
    [[ $report != *no-zorm* && $report != *silent* ]] || fail "report.html shows a failed host"
    [[ $report == *'<section id="comparison">'* ]] || fail "report.html holds no comparison"
else
    fail "report.html was not written"
fi
archived=$("$zorm" archive --archive "$work/archive.sqlite" list --tag fleet-test) || fail "the archive cannot be listed"
[[ $(grep -c '^#[12] ' <<< "$archived") -eq 2 ]] || fail "the archive does not hold the two results: $archived"
# Verified once, on the controller before the add, and recorded so; the
# whole archive checked once.
shown=$("$zorm" archive --archive "$work/archive.sqlite" show 1) || fail "the archive cannot show #1"
grep -qx 'verified:   yes, before it was added (added with --already-verified)' <<< "$shown" ||
    fail "the archive does not record #1 as verified before it was added: $shown"
grep -q 'TASK \[zorm_fleet : Check the whole archive for damage\]' "$work/playbook.log" ||
    fail "the play does not check the archive"

if ((failures > 0)); then
    echo "--- summary.txt"
    cat "$fleet/summary.txt" || true
    echo "--- ansible-playbook"
    cat "$work/playbook.log"
    exit 1
fi
echo "fleet test passed: ansible-playbook took the expected course; summary:"
cat "$fleet/summary.txt"
