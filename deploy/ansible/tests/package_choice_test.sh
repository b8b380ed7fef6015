#!/usr/bin/env bash
# The fleet role's choice of package, host by host, through Ansible's local
# connection: each host of the inventory states its processor as Ansible
# reports it (ansible_architecture, which the role then does not gather) and
# is given a folder of packages or one package; the role must pick the one
# for the host's Debian architecture that holds zorm, or fail the host
# saying why none fits. The packages are small ones made here, which hold
# a zorm or the five programs alone; nothing is installed.
# Usage: package_choice_test.sh PLAYBOOK_DIR
set -euo pipefail
# Absolute: the playbook runs from another folder.
playbook_dir=$(cd "$1" && pwd)
if ! command -v ansible-playbook >/dev/null; then
    echo "skipped: ansible-playbook is not installed (Debian: ansible-core)"
    exit 77
fi

# Without symbolic links, as the role names the paths it resolves.
work=$(cd "$(mktemp -d)" && pwd -P)
trap 'rm -rf -- "$work"' EXIT
touch "$work/ansible.cfg"
export ANSIBLE_CONFIG=$work/ansible.cfg ANSIBLE_HOME=$work/ansible ANSIBLE_LOCAL_TEMP=$work/ansible/tmp \
       ANSIBLE_REMOTE_TEMP=$work/ansible/remote-tmp ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 \
       ANSIBLE_ROLES_PATH=$playbook_dir/roles

# A package named by its path, for the architecture its name ends in (amd64
# where it names none), holding /usr/bin/zorm or, with "programs", the
# programs alone.
make_deb() {
    local path=$1 holds=${2:-zorm} name architecture tree
    name=$(basename "$path" .deb)
    architecture=${name##*_}
    [[ $name == *_* ]] || architecture=amd64
    tree=$work/tree
    rm -rf -- "$tree"
    mkdir -p "$tree/DEBIAN" "$tree/usr/bin"
    printf 'Package: zorm\nVersion: 1.0\nArchitecture: %s\nMaintainer: Test <test@example.org>\nDescription: test\n' \
        "$architecture" > "$tree/DEBIAN/control"
    touch "$tree/usr/bin/analyzer-i16"
    [[ $holds == programs ]] || touch "$tree/usr/bin/zorm"
    mkdir -p "$(dirname "$path")"
    dpkg-deb --root-owner-group -Zgzip -z1 --build "$tree" "$path" > /dev/null
}

debs=$work/debs
mkdir -p "$debs/none"
for deb in all/zorm_1.0_amd64.deb all/zorm_1.0_arm64.deb all/zorm_1.0_riscv64.deb all/other_1.0_s390x.deb \
           two-amd64/zorm_1.0_amd64.deb two-amd64/zorm_1.1_amd64.deb arm64-only/zorm_1.0_arm64.deb \
           files/zorm_1.0_arm64.deb files/zorm.deb; do
    make_deb "$debs/$deb"
done
touch "$debs/all/README"
make_deb "$debs/programs/zorm_1.0_riscv64.deb" programs
make_deb "$debs/files/zorm_1.0_s390x.deb" programs
echo "not a package" > "$debs/files/zorm_1.0_amd64.deb"

# host | ansible_architecture | zorm_fleet_deb | what the role must write
# (a relative zorm_fleet_deb lies in the folder ansible-playbook starts in,
# here $work)
cases=(
    "x86-folder|x86_64|$debs/all|package: $debs/all/zorm_1.0_amd64.deb"
    "arm-folder|aarch64|$debs/all|package: $debs/all/zorm_1.0_arm64.deb"
    "riscv-folder|riscv64|$debs/all|package: $debs/all/zorm_1.0_riscv64.deb"
    "s390x-folder|s390x|$debs/all|fails: no zorm package for s390x (s390x) in $debs/all, which holds: other_1.0_s390x.deb, zorm_1.0_amd64.deb, zorm_1.0_arm64.deb, zorm_1.0_riscv64.deb"
    "x86-arm64-only|x86_64|$debs/arm64-only|fails: no zorm package for amd64 (x86_64) in $debs/arm64-only, which holds: zorm_1.0_arm64.deb"
    "x86-empty-folder|x86_64|$debs/none|fails: no zorm package for amd64 (x86_64) in $debs/none, which holds: no .deb"
    "x86-two|x86_64|$debs/two-amd64|fails: several zorm packages for amd64 in $debs/two-amd64: zorm_1.0_amd64.deb, zorm_1.1_amd64.deb; leave one"
    "arm-file|aarch64|$debs/files/zorm_1.0_arm64.deb|package: $debs/files/zorm_1.0_arm64.deb"
    "x86-arm64-file|x86_64|$debs/files/zorm_1.0_arm64.deb|fails: $debs/files/zorm_1.0_arm64.deb is for arm64, and this host is amd64 (x86_64)"
    "x86-unnamed-file|x86_64|$debs/files/zorm.deb|package: $debs/files/zorm.deb"
    "x86-missing|x86_64|$debs/missing|fails: zorm_fleet_deb: nothing at $debs/missing"
    "x86-relative|x86_64|debs/all|package: $debs/all/zorm_1.0_amd64.deb"
    "mips|mips64|$debs/all|fails: no package can fit this host's processor mips64: Debian architectures are known for x86_64, aarch64, riscv64, s390x"
    "riscv-programs-folder|riscv64|$debs/programs|fails: $debs/programs/zorm_1.0_riscv64.deb holds no zorm (no /usr/bin/zorm in it): a package of the five programs alone, as a cross build makes without the target's libcrypto and SQLite; build the package with them (docs/linux-cross.md)"
    "s390x-programs-file|s390x|$debs/files/zorm_1.0_s390x.deb|fails: $debs/files/zorm_1.0_s390x.deb holds no zorm (no /usr/bin/zorm in it): a package of the five programs alone, as a cross build makes without the target's libcrypto and SQLite; build the package with them (docs/linux-cross.md)"
    "x86-not-a-package|x86_64|$debs/files/zorm_1.0_amd64.deb|fails: $debs/files/zorm_1.0_amd64.deb cannot be read as a Debian package on the controller: dpkg-deb: error: '$debs/files/zorm_1.0_amd64.deb' is not a Debian format archive"
)

# The inventory as JSON (which is YAML), so that no path needs quoting.
python3 - "$work" "${cases[@]}" > "$work/inventory.yml" <<'INVENTORY'
import json, sys
work, cases = sys.argv[1], sys.argv[2:]
hosts = {}
for case in cases:
    host, architecture, deb, _ = case.split("|", 3)
    hosts[host] = {"ansible_architecture": architecture, "zorm_fleet_deb": deb}
print(json.dumps({"all": {
    "vars": {"ansible_connection": "local", "ansible_python_interpreter": "{{ ansible_playbook_python }}",
             "zorm_fleet_choice_dir": f"{work}/choices"},
    "hosts": hosts,
}}, indent=2))
INVENTORY
mkdir "$work/choices"

status=0
(cd "$work" && ansible-playbook -i "$work/inventory.yml" "$playbook_dir/tests/package_choice.yml") \
    > "$work/playbook.log" 2>&1 || status=$?

failures=0
for case in "${cases[@]}"; do
    IFS='|' read -r host _ _ expected <<<"$case"
    actual=$(cat "$work/choices/$host" 2>/dev/null || echo "(nothing written)")
    if [[ $actual != "$expected" ]]; then
        echo "FAILED: $host: expected \"$expected\""
        echo "                 got \"$actual\""
        failures=$((failures + 1))
    fi
done
if ((failures > 0 || status != 0)); then
    echo "ansible-playbook exited with $status"
    cat "$work/playbook.log"
    exit 1
fi
echo "package choice test passed: ${#cases[@]} hosts"
