#!/usr/bin/env bash
# Our Russian, spell-checked: every Cyrillic string literal of src/ (adjacent literals joined,
# as the compiler joins them) and the text of the help, less the panel's and the program's own
# texts (tests/spelling/system-texts.txt, which stay character for character whatever their
# spelling), word by word through hunspell's Russian dictionary. A word it does not know fails
# the test unless tests/spelling/accepted.txt lists it (names, abbreviations, terms of the
# trade).
#   tst_spelling.sh SOURCE_DIR
set -euo pipefail
export LC_ALL=C.UTF-8

source=$1
lists=$source/tests/spelling

for tool in hunspell perl; do
    command -v "$tool" >/dev/null || {
        echo "FAIL: $tool not found (./setup.sh test installs it)" >&2
        exit 1
    }
done
dictionaries=$(hunspell -D </dev/null 2>&1 || true)
grep -q '/ru_RU$' <<<"$dictionaries" || {
    echo "FAIL: no Russian dictionary for hunspell (Debian package hunspell-ru)" >&2
    exit 1
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Each text as "PLACE<TAB>WORD", a line per Cyrillic word, with the system's texts taken out.
perl -CSD -Mutf8 - "$lists/system-texts.txt" "$source" >"$tmp/words.txt" <<'PERL'
use strict;
use warnings;
use File::Find;

my ($systemFile, $source) = @ARGV;
open(my $list, '<:encoding(UTF-8)', $systemFile) or die "$systemFile: $!";
my @system = grep { length && !/^#/ } map { chomp; $_ } <$list>;
# Longest first, so that a text that holds a shorter one goes out whole.
@system = sort { length($b) <=> length($a) } @system;

sub words {
    my ($place, $text) = @_;
    # A system's text counts where it stands as words of its own, not inside a longer word
    # ("И" in "ИМЯ").
    for my $own (@system) {
        $text =~ s/(?<!\p{L})\Q$own\E(?!\p{L})/ /g;
    }
    # A word: Cyrillic letters; each half of "охранно-пожарного" is a word of its own, as
    # hunspell checks them.
    while ($text =~ /(\p{Cyrillic}+)/g) {
        print "$place\t$1\n";
    }
}

sub unescape {
    my ($text) = @_;
    $text =~ s/\\([nrt])/ /g;
    $text =~ s/\\(.)/$1/g;
    return $text;
}

my @files;
find(sub { push @files, $File::Find::name if /\.(cpp|h)$/ }, "$source/src");
for my $file (sort @files) {
    open(my $in, '<:encoding(UTF-8)', $file) or die "$file: $!";
    local $/;
    my $code = <$in>;
    (my $place = $file) =~ s/^\Q$source\E\///;
    # A run of literals the compiler joins: u"..." then "..." or u"..." after only blanks.
    my $literal = qr/u"(?:[^"\\\n]|\\.)*"/;
    while ($code =~ /($literal(?:\s*u?"(?:[^"\\\n]|\\.)*")*)/g) {
        my $run = $1;
        my $text = '';
        $text .= unescape($1) while $run =~ /"((?:[^"\\\n]|\\.)*)"/g;
        # A button's or a menu's key letter is marked with "&" inside the word ("Вн&ести").
        $text =~ s/&(?=\p{L})//g;
        words($place, $text) if $text =~ /\p{Cyrillic}/;
    }
}

my %entities = (laquo => '«', raquo => '»', nbsp => ' ', mdash => '—', ndash => '–',
                amp => '&', lt => '<', gt => '>', quot => '"', hellip => '…', apos => "'");
for my $page (sort glob("$source/resources/help/*.html")) {
    open(my $in, '<:encoding(UTF-8)', $page) or die "$page: $!";
    local $/;
    my $html = <$in>;
    (my $place = $page) =~ s/^\Q$source\E\///;
    $html =~ s/<(script|style)\b.*?<\/\1>//gs;
    $html =~ s/<[^>]*>/ /g;
    $html =~ s/&(\w+);/exists $entities{$1} ? $entities{$1} : ' '/ge;
    $html =~ s/&#(\d+);/chr($1)/ge;
    words($place, $_) for split /\n/, $html;
}
PERL

cut -f2 "$tmp/words.txt" | sort -u >"$tmp/unique.txt"
hunspell -d ru_RU -i UTF-8 -l <"$tmp/unique.txt" | sort -u >"$tmp/unknown.txt"
sed '/^#/d; /^$/d' "$lists/accepted.txt" | sort -u >"$tmp/accepted.txt"
comm -23 "$tmp/unknown.txt" "$tmp/accepted.txt" >"$tmp/wrong.txt"

if [ -s "$tmp/wrong.txt" ]; then
    while IFS= read -r word; do
        places=$(awk -F'\t' -v w="$word" '$2 == w { print $1 }' "$tmp/words.txt" | sort -u |
            tr '\n' ' ')
        echo "FAIL: «$word» — $places" >&2
    done <"$tmp/wrong.txt"
    echo "$(wc -l <"$tmp/wrong.txt") word(s) the Russian dictionary does not know: mend them, or" \
        "list a term of the trade in tests/spelling/accepted.txt" >&2
    exit 1
fi
# An accepted word that no text uses any more is dead weight in the list.
unused=$(comm -23 "$tmp/accepted.txt" "$tmp/unique.txt")
if [ -n "$unused" ]; then
    echo "FAIL: tests/spelling/accepted.txt lists words no text uses: $(tr '\n' ' ' <<<"$unused")" >&2
    exit 1
fi
echo "spelling: $(wc -l <"$tmp/unique.txt") words of our texts known to the dictionary or accepted"
