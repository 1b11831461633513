#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

# Every link from the tree's Markdown files to a file or a heading of the tree resolves.
#   scripts/check_links.sh [FILE.md...]      (default: README.md and docs/*.md, bench/README.md)
# A heading's anchor is made as GitHub makes it: lower case, punctuation dropped, blanks to
# hyphens, "-1", "-2" … for repeats. Links to web addresses are not followed.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -eq 0 ]; then
    set -- README.md docs/*.md bench/README.md
fi
exec perl -CSD -Mutf8 -e '
use strict;
use warnings;
use File::Basename qw(dirname);
use File::Spec;

my %anchors_of;
sub anchors {
    my ($file) = @_;
    return $anchors_of{$file} if $anchors_of{$file};
    my %anchors;
    my %seen;
    my $fence = 0;
    open(my $in, "<:encoding(UTF-8)", $file) or return {};
    while (my $line = <$in>) {
        $fence = !$fence if $line =~ /^\s*(```|~~~)/;
        next if $fence;
        next unless $line =~ /^#{1,6}\s+(.*?)\s*#*\s*$/;
        my $slug = lc $1;
        $slug =~ s/\[([^\]]*)\]\([^)]*\)/$1/g;   # a link in a heading counts by its text
        $slug =~ s/[^\p{L}\p{N}\p{M} _-]//g;
        $slug =~ s/ /-/g;
        my $n = $seen{$slug}++;
        $anchors{$n ? "$slug-$n" : $slug} = 1;
    }
    close $in;
    return $anchors_of{$file} = \%anchors;
}

my $broken = 0;
for my $file (@ARGV) {
    open(my $in, "<:encoding(UTF-8)", $file) or do { print STDERR "$file: cannot be read\n"; $broken++; next; };
    my $fence = 0;
    my $number = 0;
    while (my $line = <$in>) {
        $number++;
        $fence = !$fence if $line =~ /^\s*(```|~~~)/;
        next if $fence;
        $line =~ s/`[^`]*`//g;   # code spans hold no links
        while ($line =~ /\]\(([^)\s]+)(?:\s+"[^"]*")?\)/g) {
            my $target = $1;
            next if $target =~ m{^[a-z][a-z0-9+.-]*:}i;   # https:, mailto: …
            my ($path, $anchor) = split /#/, $target, 2;
            my $resolved = $path eq "" ? $file : File::Spec->catfile(dirname($file), $path);
            if (!-e $resolved) {
                print STDERR "$file:$number: $target: no such file\n";
                $broken++;
                next;
            }
            next unless defined $anchor && $anchor ne "";
            if ($resolved !~ /\.md$/ || !anchors($resolved)->{$anchor}) {
                print STDERR "$file:$number: $target: no such heading\n";
                $broken++;
            }
        }
    }
    close $in;
}
if ($broken) {
    print STDERR "Links: $broken link(s) above lead nowhere.\n";
    exit 1;
}
print "Links: every link to the tree resolves.\n";
' "$@"
