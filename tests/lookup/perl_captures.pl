#!/usr/bin/perl
# Prints what the program's patterns capture from a page, using Perl's own regex engine, as a
# reference the program's matcher is compared with.
#   perl_captures.pl first|all PATTERN FILE
# "first": group 2 of the first match; "all": group 1 of every match. Each capture is printed as
# a line of hex bytes (UTF-8); "none" when there is no match.
use strict;
use warnings;

my ($mode, $pattern, $file) = @ARGV;
open(my $fh, '<:raw', $file) or die "cannot read $file: $!";
my $bytes = do { local $/; <$fh> };
close $fh;
# Pages are well-formed UTF-8 but may hold noncharacters (U+FFFE, U+10FFFF ...), which Encode's
# strict UTF-8 refuses; Perl's own decoding takes every well-formed sequence as it stands.
my $text = $bytes;
utf8::decode($text) or die "not UTF-8: $file";

# The program matches with the "any" newline convention, under which "." does not match CR, LF,
# VT, FF, NEL, LS or PS; Perl's "." only stops at LF, so spell the same class out.
my $dot = '[^\r\n\x0b\x0c\x{85}\x{2028}\x{2029}]';
$pattern =~ s/(?<!\\)\./$dot/g;
my $re = qr/$pattern/;

my @captures;
if ($mode eq 'first') {
    push @captures, $2 if $text =~ $re;
} else {
    while ($text =~ /$re/g) {
        push @captures, $1;
    }
}
if (!@captures) {
    print "none\n";
}
for my $capture (@captures) {
    my $out = $capture;
    utf8::encode($out);
    print unpack('H*', $out), "\n";
}
