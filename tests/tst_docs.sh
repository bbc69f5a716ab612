#!/usr/bin/env bash
# The documents as a clean clone holds them (README.md, docs/, bench/README.md): every link
# leads to a file of the repository, and to a heading there where it names one; no document
# points outside the repository; the test command CI runs is the one README gives; and every
# command and option the programs' --help lists is described in docs/cli.md.
#   tst_docs.sh SOURCE_DIR KLIRO_TOOL KLIRO_PANEL_SIM
set -euo pipefail
export LC_ALL=C.UTF-8

source=$1 tool=$2 sim=$3
cd "$source"
root=$(pwd -P)

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

documents=(README.md docs/*.md bench/README.md)
cli=docs/cli.md

# A Markdown file's headings as anchors, the way the usual renderers make them: lower case,
# punctuation dropped, spaces as hyphens.
anchors() {
    sed -n 's/^#\{1,6\} \(.*\)$/\1/p' "$1" | sed 's/.*/\L&/; s/[^[:alnum:] _-]//g; s/ /-/g'
}

# Whether `path`, read from the folder `from`, lands inside the repository.
inside() {
    local resolved
    resolved=$(realpath -m "$1/$2")
    [ "$resolved" = "$root" ] || [[ "$resolved" == "$root"/* ]]
}

for document in "${documents[@]}"; do
    [ -f "$document" ] || {
        fail "$document is missing"
        continue
    }
    folder=$(dirname "$document")
    while IFS= read -r link; do
        target=${link#](}
        target=${target%)}
        path=${target%%#*}
        anchor=
        [[ "$target" == *"#"* ]] && anchor=${target#*#}
        case "$path" in
        *://* | mailto:*)
            fail "$document: $target leads outside the repository"
            continue
            ;;
        /*)
            fail "$document: $target is an absolute path, not one in the repository"
            continue
            ;;
        esac
        [ -n "$path" ] || path=$(basename "$document")
        if ! inside "$folder" "$path"; then
            fail "$document: $target leads outside the repository"
        elif [ ! -e "$folder/$path" ]; then
            fail "$document: $target leads to no file"
        elif [ -n "$anchor" ] && ! anchors "$folder/$path" | grep -qxF -- "$anchor"; then
            fail "$document: $target names no heading of $path"
        fi
    done < <(grep -o '](\([^)]*\))' "$document" || true)
    # A path written out in the text, not as a link, may not leave the repository either.
    while IFS= read -r path; do
        inside "$folder" "$path" || fail "$document: $path is outside the repository"
    done < <(grep -o '\(\.\./\)\+[^] `)"*,;]*' "$document" || true)
done

# .ci/run runs the command README gives for the whole test suite.
grep -qx '    ./setup.sh test' README.md || fail "README.md gives no './setup.sh test'"
grep -qx './setup.sh test' .ci/run || fail ".ci/run does not run './setup.sh test'"

# Each command and option of kliro-tool's and kliro-panel-sim's help, in docs/cli.md.
help_tool=$("$tool" --help)
help_sim=$("$sim" --help)
while IFS= read -r command; do
    grep -qF -- "kliro-tool $command" "$cli" || fail "$cli: no 'kliro-tool $command'"
done < <(sed -n 's/^  kliro-tool \([a-z]\+\).*/\1/p' <<<"$help_tool" | sort -u)
while IFS= read -r word; do
    grep -qF -- "journal $word" "$cli" || fail "$cli: no 'journal $word'"
done < <(sed -n 's/^  kliro-tool journal .*\] \([a-z]\+\) .*/\1/p; s/^  kliro-tool journal \([a-z]\+\) .*/\1/p' <<<"$help_tool" | sort -u)
while IFS= read -r option; do
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" "$cli" || fail "$cli: no $option (kliro-tool)"
done < <(grep -o -- '--[a-z][a-z-]*' <<<"$help_tool" | sort -u)
while IFS= read -r option; do
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" "$cli" || fail "$cli: no $option (kliro-panel-sim)"
done < <(grep -o -- '--[a-z][a-z-]*' <<<"$help_sim" | sort -u)

# The help's contents lead to every section and window it describes, and each entry to one.
help=resources/help/index.html
contents=$(sed -n '/<nav>/,/<\/nav>/p' "$help" | grep -o 'href="#[^"]*"' | sed 's/href="#//; s/"$//')
while IFS= read -r id; do
    [ "$id" = contents ] && continue
    grep -qxF -- "$id" <<<"$contents" || fail "$help: the contents lack #$id"
done < <(grep -o '<h[23] id="[^"]*"' "$help" | sed 's/.*id="//; s/"$//')
while IFS= read -r id; do
    grep -q "id=\"$id\"" "$help" || fail "$help: the contents lead to no #$id"
done <<<"$contents"

[ "$failures" -eq 0 ] || exit 1
echo "documents: ${#documents[@]} read, their links and the programs' help checked"
