#!/usr/bin/env bash
# Runs the playbook over SSH against two hosts of the test's own: network
# namespaces, each with its own sshd on an address inside it, reached with a
# key made for the test and host keys checked against a known_hosts file of
# the test's. The controller (ansible-playbook) runs in a third namespace
# joined to each host by a pair of virtual Ethernet links, so that nothing of
# this machine's own network is touched and two copies of the test never
# meet.
#
# Host "a" runs analyzer-i16 and analyzer-f64 and its result must come home
# and verify; host "b" runs analyzer-f64 and has its sshd (and the sessions
# it serves) stopped once its run has begun; host "silent" has an address no
# one answers at. Both failed hosts must be named as failed.
#
# Where a host may install, it installs the real package through the role
# (from a folder that also holds a package for another architecture, which
# the role must pass over): each host's sshd sees /usr, /var, /etc and /run
# through overlays of its own, so the installation stays in the test's
# folder and leaves this machine as it was. Where overlays cannot be mounted,
# or Python's apt module (python3-apt, which the role's installation needs)
# or the package is missing, the hosts run the build tree's zorm instead.
#
# Skipped (status 77) with the reason where namespaces cannot be made (not
# root) or Ansible, sshd or zorm is missing. Everything it makes is removed
# when it ends, whatever the outcome.
# Usage: fleet_ssh_test.sh PLAYBOOK ZORM PACKAGE.deb
set -euo pipefail
playbook=$1 zorm=$2 package=$3

skip() {
    echo "skipped: $*"
    exit 77
}
command -v ansible-playbook >/dev/null || skip "ansible-playbook is not installed (Debian: ansible-core)"
[[ -n $zorm && -x $zorm ]] || skip "zorm is not built in this build tree"
# Absolute: the hosts start it from folders of their own.
zorm=$(realpath "$zorm")
sshd=$(PATH=$PATH:/usr/sbin:/sbin command -v sshd) || skip "sshd is not installed (Debian: openssh-server)"
command -v ssh >/dev/null || skip "ssh is not installed (Debian: openssh-client)"
command -v ip >/dev/null || skip "ip is not installed (Debian: iproute2)"
((EUID == 0)) || skip "network namespaces need root"

# Names no other copy of the test can be using, in this or another PID
# namespace.
tag=zf$$-$RANDOM
controller_ns=${tag}c
declare -A host_ns=([a]=${tag}a [b]=${tag}b)
declare -A host_address=([a]=10.201.1.2 [b]=10.201.2.2)
declare -A link_address=([a]=10.201.1.1 [b]=10.201.2.1)
silent_address=10.201.1.9 # on host a's link, where no one answers
work=$(mktemp -d)
made_namespaces=()

# Ends every process in the test's namespaces (sshd, its sessions, the
# runs it started, ansible-playbook and its ssh), then removes the
# namespaces and the folder.
clean_up() {
    local ns pid pids=()
    for ns in "${made_namespaces[@]}"; do
        pids+=($(ip netns pids "$ns" 2>/dev/null || true))
    done
    for pid in "${pids[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
    done
    for ns in "${made_namespaces[@]}"; do
        ip netns delete "$ns" 2>/dev/null || true
    done
    rm -rf -- "$work"
}
trap clean_up EXIT

for ns in "$controller_ns" "${host_ns[a]}" "${host_ns[b]}"; do
    ip netns add "$ns" 2>/dev/null || skip "no network namespace can be made here"
    made_namespaces+=("$ns")
    ip -n "$ns" link set lo up
done
for host in a b; do
    ip -n "$controller_ns" link add "link-$host" type veth peer name eth0 netns "${host_ns[$host]}"
    ip -n "$controller_ns" address add "${link_address[$host]}/24" dev "link-$host"
    ip -n "${host_ns[$host]}" address add "${host_address[$host]}/24" dev eth0
    ip -n "$controller_ns" link set "link-$host" up
    ip -n "${host_ns[$host]}" link set eth0 up
done

# Whether the hosts may install: overlays can be mounted here, the role's
# apt module has what it needs and the package is built.
overlay_probe=$work/overlay-probe
mkdir -p "$overlay_probe"/{lower,upper,work,merged}
if unshare --mount --propagation private -- mount -t overlay overlay \
    -o "lowerdir=$overlay_probe/lower,upperdir=$overlay_probe/upper,workdir=$overlay_probe/work" \
    "$overlay_probe/merged" 2>/dev/null; then
    may_install=1
else
    may_install=0 why_not="overlays cannot be mounted here"
fi
if ((may_install)) && ! /usr/bin/python3 -c 'import apt' 2>/dev/null; then
    may_install=0 why_not="Python's apt module is missing (Debian: python3-apt)"
fi
if ((may_install)) && [[ ! -f $package ]]; then
    may_install=0 why_not="no package at $package"
fi

ssh-keygen -q -t ed25519 -N '' -C zorm-fleet-test -f "$work/client_key"
cp "$work/client_key.pub" "$work/authorized_keys"
: > "$work/known_hosts"
for host in a b; do
    mkdir -p "$work/$host"
    ssh-keygen -q -t ed25519 -N '' -C "zorm-fleet-test-$host" -f "$work/$host/host_key"
    echo "${host_address[$host]} $(cat "$work/$host/host_key.pub")" >> "$work/known_hosts"
    cat > "$work/$host/sshd_config" <<CONFIG
ListenAddress ${host_address[$host]}:22
HostKey "$work/$host/host_key"
AuthorizedKeysFile "$work/authorized_keys"
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PidFile none
Subsystem sftp internal-sftp
CONFIG
    # sshd in a mount namespace of its own: /run/sshd (its privilege
    # separation folder) and, where the host may install, everything the
    # installation writes lie in overlays in the test's folder.
    ip netns exec "${host_ns[$host]}" unshare --mount --propagation private -- bash -c '
        set -e
        overlays=$1 sshd=$2 config=$3 may_install=$4
        if ((may_install)); then
            folders=(/usr /var /etc /run)
        else
            folders=(/run)
        fi
        for folder in "${folders[@]}"; do
            mkdir -p "$overlays/upper$folder" "$overlays/work$folder"
            mount -t overlay overlay -o "lowerdir=$folder,upperdir=$overlays/upper$folder,workdir=$overlays/work$folder" "$folder"
        done
        mkdir -p /run/sshd
        exec "$sshd" -D -e -f "$config"' host-sshd "$work/$host/overlays" "$sshd" "$work/$host/sshd_config" "$may_install" \
        > "$work/$host/sshd.log" 2>&1 &
    disown # clean_up ends it, with everything else in its namespace
done

# The inventory as JSON (which is YAML), so that no path needs quoting.
if ((may_install)); then
    mkdir "$work/debs"
    cp "$package" "$work/debs/"
    # Not a package at all: installing it would fail.
    touch "$work/debs/zorm_0.0_arm64.deb"
    echo "the hosts install $(basename "$package") over SSH, each into overlays of its own"
else
    echo "the hosts run $zorm: $why_not"
fi
python3 - "$work" "$zorm" "$may_install" "${host_address[a]}" "${host_address[b]}" "$silent_address" \
    > "$work/inventory.yml" <<'INVENTORY'
import json, sys
work, zorm, may_install, address_a, address_b, silent_address = sys.argv[1:]
installing = {"zorm_fleet_deb": f"{work}/debs", "zorm_fleet_install_become": False} if may_install == "1" \
    else {"zorm_fleet_zorm": zorm}
# The connection goes with each host: the controller's implicit localhost
# takes the variables of "all" too.
def ssh_host(address):
    return {
        "ansible_host": address,
        "ansible_connection": "ssh",
        "ansible_user": "root",
        "ansible_python_interpreter": "/usr/bin/python3",
        "ansible_ssh_private_key_file": f"{work}/client_key",
        "ansible_ssh_common_args": f"-F /dev/null -o UserKnownHostsFile={work}/known_hosts "
                                   "-o StrictHostKeyChecking=yes -o IdentitiesOnly=yes",
    }
print(json.dumps({"all": {
    "vars": {
        "zorm_fleet_controller_zorm": zorm,
        "zorm_fleet_dir": f"{work}/fleet",
        "zorm_fleet_programs": ["analyzer-i16", "analyzer-f64"],
        "zorm_fleet_repeat": 1,
        "zorm_fleet_memory": 16777216,
        "zorm_fleet_timeout": 1500,
        "zorm_fleet_poll": 2,
    } | installing,
    "hosts": {
        "a": ssh_host(address_a) | {"zorm_fleet_remote_dir": f"{work}/a/remote"},
        "b": ssh_host(address_b) | {"zorm_fleet_remote_dir": f"{work}/b/remote", "zorm_fleet_programs": ["analyzer-f64"]},
        "silent": ssh_host(silent_address) | {"zorm_fleet_connect_timeout": 3},
    },
}}, indent=2))
INVENTORY

touch "$work/ansible.cfg"
# Ansible's shared connections (ControlMaster) live in the controller's
# namespace; each ends with its host's sshd session.
ip netns exec "$controller_ns" env ANSIBLE_CONFIG="$work/ansible.cfg" ANSIBLE_HOME="$work/ansible" \
    ANSIBLE_LOCAL_TEMP="$work/ansible/tmp" ANSIBLE_REMOTE_TEMP="$work/ansible/remote-tmp" \
    ANSIBLE_ASYNC_DIR="$work/ansible/async" ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 \
    ANSIBLE_SSH_CONTROL_PATH_DIR="$work/ansible/cp" \
    ansible-playbook -i "$work/inventory.yml" "$playbook" \
    > "$work/playbook.log" 2>&1 &
playbook_pid=$!

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# Once host b's analyzer-f64 has made its data file, its run is under way:
# its sshd and every session it serves are stopped. The playbook's own
# deadline (zorm_fleet_timeout) bounds the wait.
b_started=$work/b/remote/result/analyzer-f64/1/RESULTS
while [[ ! -e $b_started ]] && kill -0 "$playbook_pid" 2>/dev/null; do
    sleep 0.2
done
if [[ -e $b_started ]]; then
    for pid in $(ip netns pids "${host_ns[b]}"); do
        [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == "$sshd" ]] && kill -KILL "$pid" 2>/dev/null || true
    done
else
    fail "host b's run never started"
fi

status=0
wait "$playbook_pid" || status=$?

fleet=$work/fleet
[[ $status -ne 0 ]] || fail "ansible-playbook succeeded although two hosts failed"
grep -q 'failed hosts: b, silent ' "$work/playbook.log" || fail "the failed hosts are not named"
for file in result.json analyzer-i16/1/RESULTS analyzer-i16/1/console.txt \
            analyzer-f64/1/RESULTS analyzer-f64/1/console.txt; do
    [[ -s $fleet/a/$file ]] || fail "a: $file did not come home"
done
"$zorm" verify "$fleet/a/result.json" || fail "a: result.json does not verify"
grep -qx "a: ok" "$fleet/summary.txt" || fail "a is not ok in the summary"
# Whether the stop is met while Ansible looks in on the run (a failed look)
# or between two tasks (the host is lost) depends on the moment.
grep -Eq '^b: (no outcome: the host was lost|.*Failed to connect to the host via ssh)' "$fleet/summary.txt" ||
    fail "the summary does not say that b could no longer be reached"
grep -q '^silent: Wait for the host to answer' "$fleet/summary.txt" || fail "the summary does not say silent did not answer"
[[ ! -e $fleet/b && ! -e $fleet/silent ]] || fail "a failed host has a result folder"
if ((may_install)); then
    [[ -x $work/a/overlays/upper/usr/bin/zorm ]] || fail "a: the package was not installed into its overlay"
fi

if ((failures > 0)); then
    echo "--- summary.txt"
    cat "$fleet/summary.txt" || true
    echo "--- ansible-playbook (exit status $status)"
    cat "$work/playbook.log"
    for host in a b; do
        echo "--- sshd of $host"
        cat "$work/$host/sshd.log"
    done
    exit 1
fi
echo "fleet over SSH passed (ansible-playbook exited with $status); summary:"
cat "$fleet/summary.txt"
