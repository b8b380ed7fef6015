#!/usr/bin/env bash
# ansible-lint over the playbook and its role, offline (the role needs no
# collection), with its caches in a temporary folder.
# Usage: lint_test.sh PLAYBOOK_DIR
set -euo pipefail
if ! command -v ansible-lint >/dev/null; then
    echo "skipped: ansible-lint is not installed (Debian: ansible-lint)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/ansible.cfg"
cd "$1"
HOME=$work XDG_CACHE_HOME=$work/cache ANSIBLE_HOME=$work/ansible ANSIBLE_CONFIG=$work/ansible.cfg NO_COLOR=1 \
    ansible-lint --offline --nocolor fleet.yml roles/zorm_fleet
