#!/bin/bash
# Checks the Debian package without installing it into the machine.
# Usage: check_package.sh build|contents|control|programs|manual_pages|lintian
# The environment (set by tests/package/CMakeLists.txt) names the package
# (PACKAGE_DEB, zorm's version PACKAGE_VERSION and the package's
# PACKAGE_DEBIAN_VERSION, PACKAGE_ARCHITECTURE), the trees (SOURCE_DIR,
# BUILD_DIR), the programs' names (PROGRAMS), whether zorm is built
# (WITH_ZORM), CPACK and CMAKE, and for a cross build's package the EMULATOR
# its programs run under (empty for this machine's own; it exits 77, the
# skip code, where it cannot run them) and, where it cannot, why
# (CANNOT_EMULATE), for the checks that need zorm's pages or the programs,
# or a package that holds them.
set -euo pipefail
export LC_ALL=C.UTF-8

scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

need() {
    command -v "$1" >/dev/null || fail "$1 is not installed (Debian: $2)"
}

# Runs a packaged program, under the emulator for another architecture's.
run_packaged() {
    if [ -n "$EMULATOR" ]; then
        "$EMULATOR" "$@"
    else
        "$@"
    fi
}

# The package unpacked into a root of its own, as dpkg would install it.
unpack() {
    mkdir -p "$scratch/root"
    dpkg-deb -x "$PACKAGE_DEB" "$scratch/root"
    root=$scratch/root
}

# What the install rules promise, relative to the prefix: "f PATH" for a
# file, "l PATH -> TARGET" for a symbolic link, sorted. zorm's pages are its
# own and one per subcommand its help lists.
expected_tree() {
    local program file subcommand
    for program in $PROGRAMS; do
        echo "f bin/$program"
        echo "l share/man/man1/$program.1.gz -> analyzer.1.gz"
    done
    echo "f share/man/man1/analyzer.1.gz"
    if [ "$WITH_ZORM" = 1 ]; then
        echo "f bin/zorm"
        echo "f share/man/man1/zorm.1.gz"
        for subcommand in $(zorm_subcommands); do
            echo "f share/man/man1/zorm-$subcommand.1.gz"
        done
        echo "f share/bash-completion/completions/zorm"
    fi
    for file in README.md copyright changelog.gz changelog.Debian.gz; do
        echo "f share/doc/zorm/$file"
    done
    echo "f share/lintian/overrides/zorm"
    (cd "$SOURCE_DIR" && find docs -type f -printf 'f share/doc/zorm/%p\n')
}

# The same listing of an installed tree; anything but files, links and
# folders shows as "?".
listed_tree() {
    find "$1" -mindepth 1 \( -type f -printf 'f %P\n' \) -o \( -type l -printf 'l %P -> %l\n' \) \
        -o \( ! -type d -printf '? %P\n' \)
}

compare_trees() {
    local what=$1 actual=$2
    expected_tree | LC_ALL=C sort > "$scratch/expected"
    LC_ALL=C sort "$actual" > "$scratch/actual"
    diff -u "$scratch/expected" "$scratch/actual" ||
        fail "$what: the files differ from the install rules' (- missing, + unexpected)"
}

check_build() {
    need dpkg-shlibdeps dpkg-dev
    rm -rf -- "$(dirname "$PACKAGE_DEB")"
    "$CPACK" -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$(dirname "$PACKAGE_DEB")"
    [ -f "$PACKAGE_DEB" ] || fail "cpack did not write $PACKAGE_DEB"
}

# Every file of the package, and of `cmake --install --prefix`, lies where the
# install rules say, and nothing else is there.
check_contents() {
    unpack
    [ -z "$(find "$root" -mindepth 1 -maxdepth 1 ! -name usr)" ] || fail "the package holds files outside /usr"
    listed_tree "$root/usr" > "$scratch/package-tree"
    compare_trees "the package" "$scratch/package-tree"

    "$CMAKE" --install "$BUILD_DIR" --prefix "$scratch/prefix" > /dev/null
    listed_tree "$scratch/prefix" > "$scratch/install-tree"
    compare_trees "cmake --install" "$scratch/install-tree"
}

control_field() {
    dpkg-deb --field "$PACKAGE_DEB" "$1"
}

check_control() {
    [ "$(control_field Package)" = zorm ] || fail "Package: $(control_field Package)"
    [ "$(control_field Architecture)" = "$PACKAGE_ARCHITECTURE" ] || fail "Architecture: $(control_field Architecture)"
    [ "$(control_field Version)" = "$PACKAGE_DEBIAN_VERSION" ] || fail "Version: $(control_field Version)"
    # gnuplot draws zorm's pictures: a package without zorm recommends nothing.
    local recommends=""
    if [ "$WITH_ZORM" = 1 ]; then
        recommends=gnuplot-nox
    fi
    [ "$(control_field Recommends)" = "$recommends" ] || fail "Recommends: $(control_field Recommends)"
    # Computed from the programs' libraries by dpkg-shlibdeps (the C library,
    # and SQLite and libcrypto for zorm's archive), naming the target's
    # packages (for a cross build: no cross package, no architecture
    # qualifier). Each field is read whole before it is matched: a reader
    # that stopped at the first match could kill dpkg-deb with SIGPIPE and
    # fail the check.
    local depends description library
    depends=$(control_field Depends)
    [[ $depends == *'libc6 (>='* ]] || fail "Depends lacks libc6: $depends"
    if [ "$WITH_ZORM" = 1 ]; then
        for library in libsqlite3-0 libssl3; do
            [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
        done
    fi
    [[ $depends != *-cross* && $depends != *:* ]] || fail "Depends names this machine's cross packages: $depends"
    [ -n "$(control_field Maintainer)" ] || fail "no Maintainer"
    description=$(control_field Description)
    [[ $description == *QUIPS* ]] || fail "the Description does not say what is measured"
    # It says what it holds.
    local holds
    if [ "$WITH_ZORM" = 1 ]; then
        holds="This package holds the programs and zorm, which runs them"
    else
        holds="This package holds the programs alone: zorm, the front end"
    fi
    [[ $(tr -s ' \n' '  ' <<<"$description") == *"$holds"* ]] ||
        fail "the Description does not say \"$holds\": $description"
}

# The unpacked programs run: analyzer-i16 ends at once on a machine whose
# clock cannot time its tiny element type (a memory cap keeps any other
# outcome from taking the machine's memory); zorm tells its version, runs
# the programs beside it and completes in bash.
check_programs() {
    unpack
    mkdir "$scratch/run"
    local status=0
    (cd "$scratch/run" && ulimit -v 1048576 && run_packaged "$root/usr/bin/analyzer-i16") > "$scratch/console" || status=$?
    if [ -n "$EMULATOR" ] && [ "$status" = 77 ]; then
        cat "$scratch/console"
        exit 77
    fi
    [ "$status" = 0 ] || fail "analyzer-i16 ended with status $status"
    local last_line
    last_line=$(tail -n 1 "$scratch/console")
    [[ $last_line == "Data type for "*"analyzer-i16 is too small" ]] ||
        fail "analyzer-i16 did not end \"too small\": $last_line"
    [ -f "$scratch/run/RESULTS" ] || fail "analyzer-i16 wrote no RESULTS"
    if [ "$WITH_ZORM" = 1 ]; then
        local version
        version=$(run_packaged "$root/usr/bin/zorm" --version)
        [[ $version == "zorm $PACKAGE_VERSION "* ]] || fail "zorm --version does not say $PACKAGE_VERSION: $version"
        # Under qemu-user, zorm could start the programs beside it only
        # through binfmt_misc; zorm run under emulation is tested in the
        # cross build's own tests.
        if [ -z "$EMULATOR" ]; then
            check_zorm_finds_its_programs
        fi
        check_zorm_completion
    fi
}

# The installed completion loads into bash, which finds it by the command's
# name, and completes a subcommand.
check_zorm_completion() {
    local offered
    # shellcheck disable=SC2016 # the script is bash's, its file an argument
    offered=$(bash -c 'source "$1" && COMP_WORDS=(zorm ru) && COMP_CWORD=1 && _zorm && echo "${COMPREPLY[*]}"' \
        bash "$root/usr/share/bash-completion/completions/zorm")
    [ "$offered" = run ] || fail "the installed completion offers \"$offered\" for \"zorm ru\", not \"run\""
}

# An installed zorm runs the programs installed beside it. Its PATH is an
# empty folder, so no other analyzer-i16 can be the one that ran.
check_zorm_finds_its_programs() {
    need jq jq
    mkdir "$scratch/empty-path" "$scratch/zorm-run"
    local out=$scratch/zorm-run/results status=0
    (cd "$scratch/zorm-run" && ulimit -v 1048576 &&
        PATH=$scratch/empty-path "$root/usr/bin/zorm" run analyzer-i16 --out "$out") > "$scratch/zorm-console" 2>&1 ||
        status=$?
    [ "$status" = 0 ] || fail "zorm run analyzer-i16 ended with status $status: $(cat "$scratch/zorm-console")"
    local run
    run=$(jq -c '.runs[0] | [.program, .outcome, .too_small]' "$out/result.json")
    [ "$run" = '["analyzer-i16","completed",true]' ] ||
        fail "result.json's run is not analyzer-i16 completed too small: $run"
    local last_line
    last_line=$(tail -n 1 "$out/analyzer-i16/1/console.txt")
    [ "$last_line" = "Data type for analyzer-i16 is too small" ] ||
        fail "the run's console.txt does not end \"too small\": $last_line"
}

# The help of `zorm WORDS...`, from the unpacked zorm, read once.
zorm_help() {
    local file IFS=-
    file="$scratch/help/zorm-$*"
    if [ ! -f "$file" ]; then
        mkdir -p "$scratch/help"
        run_packaged "$root/usr/bin/zorm" "$@" --help > "$file" || fail "zorm $* --help failed"
    fi
    cat "$file"
}

# The subcommands a help lists under "Subcommands:", up to the next empty
# line. The help is read whole first: awk stops reading after the list,
# which could kill a zorm still writing with SIGPIPE.
subcommands_in() {
    awk 'tolower($0) ~ /^subcommands:[ \t]*$/ { listing = 1; next }
         listing && /^[ \t]+[a-z]/ { print $1; next }
         listing { exit }' <<<"$1"
}

zorm_subcommands() {
    subcommands_in "$(zorm_help)"
}

# The options a help lists (its lines "  -h,--help  ..."), one name a line.
options_in_help() {
    awk '/^  -/ { count = split($1, names, ","); for (i = 1; i <= count; i++) print names[i] }' <<<"$1" |
        LC_ALL=C sort -u
}

# A section of a page's source, ".SH HEADING", up to the next section; with
# SS, a subsection, ".SS HEADING", up to the next.
page_section() {
    awk -v heading="$2" -v level="${3:-SH}" '
        { line = $0; gsub(/"/, "", line) }
        line == "." level " " heading { inside = 1; next }
        inside && (/^\.SH/ || (level == "SS" && /^\.SS/)) { exit }
        inside { print }' <<<"$1"
}

# The options a page's tagged paragraphs name: the words that begin with a
# minus sign at the start of the tag (the line after .TP), as man shows them
# ("-h, --help", "--repeat N"), from the page's source on standard input, one
# name a line.
options_on_page() {
    awk 'tagged { line = $0; gsub(/\\f[BIRP]/, "", line); gsub(/\\-/, "-", line)
                  count = split(line, words, " ")
                  for (i = 1; i <= count && words[i] ~ /^-/; i++) { name = words[i]; sub(/,$/, "", name); print name } }
         { tagged = ($0 == ".TP") }' |
        LC_ALL=C sort -u
}

# The command lines of a page's examples (its .EX blocks), as man shows them.
examples_on_page() {
    awk '/^\.EE/ { example = 0 }
         example { gsub(/\\-/, "-"); gsub(/\\e/, "\\"); print }
         /^\.EX/ { example = 1 }'
}

# The same options on the page as in the help, or fail naming the others.
same_options() {
    local what=$1 help=$2 page_options=$3
    diff <(options_in_help "$help") <(printf '%s\n' "$page_options") > "$scratch/options.diff" ||
        fail "$what names other options than its --help (< only in the help, > only on the page):
$(cat "$scratch/options.diff")"
}

# Each command line of a page's examples that starts zorm names subcommands
# zorm has and, at each of them, only options of that subcommand's help;
# words after a shell's pipe or redirection are not zorm's.
check_examples() {
    local page=$1 line word option options found
    local -a words path
    while IFS= read -r line; do
        read -ra words <<<"$line"
        while [[ ${words[0]:-} == [A-Z_]*=* ]]; do
            words=("${words[@]:1}")
        done
        [ "${words[0]:-}" = zorm ] || continue
        found=0
        path=()
        for word in "${words[@]:1}"; do
            case $word in
                '|' | '>' | '<' | ';' | '&&' | '||') break ;;
                -*)
                    option=${word%%=*}
                    options=$(options_in_help "$(zorm_help "${path[@]}")")
                    grep -qxF -- "$option" <<<"$options" ||
                        fail "$page's example \"$line\" gives zorm ${path[*]} an option it does not have: $option"
                    found=1 ;;
                *)
                    if grep -qxF -- "$word" <<<"$(subcommands_in "$(zorm_help "${path[@]}")")"; then
                        path+=("$word")
                        found=1
                    fi ;;
            esac
        done
        [ "$found" = 1 ] || fail "$page's example \"$line\" names no subcommand or option of zorm"
    done < <(page_section "$2" EXAMPLES | examples_on_page)
}

# zorm's page and each subcommand's: the sections a manual page needs, the
# options the help lists, examples of the command as it is; zorm(1) names
# every subcommand's page.
check_zorm_pages() {
    local subcommands page name source heading description commands inner inner_options
    local -a words
    subcommands=$(zorm_subcommands)
    [ -n "$subcommands" ] || fail "zorm --help lists no subcommand"
    for page in zorm $subcommands; do
        words=()
        name=zorm
        if [ "$page" != zorm ]; then
            words=("$page")
            name=zorm-$page
        fi
        [ -f "$root/usr/share/man/man1/$name.1.gz" ] || fail "zorm ${words[*]} has no page $name(1)"
        source=$(zcat "$root/usr/share/man/man1/$name.1.gz")
        MANWIDTH=80 man -l "$root/usr/share/man/man1/$name.1.gz" > "$scratch/page.txt"
        for heading in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO"; do
            grep -qxF "$heading" "$scratch/page.txt" || fail "$name(1) has no $heading section"
        done
        description=$(page_section "$source" DESCRIPTION)
        [[ ${description%%$'\n'*} != *zorm:* ]] || fail "$name(1) begins its DESCRIPTION with the first line of the help"
        same_options "$name(1)" "$(zorm_help "${words[@]}")" "$(page_section "$source" OPTIONS | options_on_page)"
        check_examples "$name(1)" "$source"
        # zorm(1) names each subcommand's page under COMMANDS; a subcommand's
        # own subcommands are sections of its page there, each with its
        # options.
        commands=$(page_section "$source" COMMANDS)
        for inner in $(subcommands_in "$(zorm_help "${words[@]}")"); do
            if [ "$page" = zorm ]; then
                grep -qxF ".BR zorm\\-$inner (1)" <<<"$commands" ||
                    fail "zorm(1) does not name zorm-$inner(1) under COMMANDS"
                continue
            fi
            grep -qxF ".SS \"zorm $page $inner\"" <<<"$commands" || fail "$name(1) has no section for zorm $page $inner"
            inner_options=$(page_section "$commands" "zorm $page $inner" SS | options_on_page)
            same_options "$name(1)'s section zorm $page $inner" "$(zorm_help "$page" "$inner")" "$inner_options"
        done
    done
}

# Every page and every link to one renders without a warning and within 80
# columns; zorm has a page for itself and each subcommand, as its help is.
check_manual_pages() {
    need man man-db
    unpack
    local page warnings long_lines
    for page in "$root"/usr/share/man/man1/*; do
        warnings=$(MANWIDTH=80 man -l --warnings "$page" 2>&1 > "$scratch/page.txt")
        [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
        grep -q '^NAME' "$scratch/page.txt" || fail "$(basename "$page") renders no NAME section"
        # Characters, not bytes: the page holds UTF-8 hyphens and quotes.
        long_lines=$(grep -nE '^.{81}' "$scratch/page.txt" || true)
        [ -z "$long_lines" ] || fail "$(basename "$page") has lines over 80 columns at MANWIDTH=80:
$long_lines"
    done
    if [ "$WITH_ZORM" = 1 ]; then
        check_zorm_pages
    fi
}

# lintian with every check it has, the pedantic and experimental ones too,
# finds nothing: every tag it may report is either mended or justified in
# the package's overrides (packaging/lintian-overrides), which it reads from
# the package itself. An override that no longer applies is reported as a
# tag too, and fails, but for the one of zorm's spelling: which pieces of
# text lintian takes for words changes with the code and the architecture,
# and a package without zorm has none.
check_lintian() {
    need lintian lintian
    local found tags
    found=$(lintian --display-experimental --display-info --pedantic --verbose --fail-on none "$PACKAGE_DEB") ||
        fail "lintian failed on $PACKAGE_DEB"
    printf '%s\n' "$found"
    # Every line of a tag, but lintian's notes (N:).
    tags=$(grep -E '^[A-MO-Z]: ' <<<"$found" |
        grep -vE '^I: zorm: unused-override spelling-error-in-binary \* \[usr/bin/zorm\]( |$)' || true)
    [ -z "$tags" ] || fail "lintian's tags, neither mended nor justified in packaging/lintian-overrides:
$tags"
}

case ${1:-} in
    contents|programs|manual_pages|lintian)
        if [ -n "${CANNOT_EMULATE:-}" ]; then
            echo "skipped: $CANNOT_EMULATE, so zorm(1) is not made and the programs cannot run"
            exit 77
        fi
        "check_$1" ;;
    build|control) "check_$1" ;;
    *) fail "usage: $0 build|contents|control|programs|manual_pages|lintian" ;;
esac
