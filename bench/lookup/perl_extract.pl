#!/usr/bin/perl
# The reference side of pattern_bench: extracts what the program extracts from a page with Perl's
# engine, ITERATIONS times, and prints the seconds one extraction took followed by the captures.
#   perl_extract.pl FILE ITERATIONS
use strict;
use warnings;
use Encode qw(decode encode);
use Time::HiRes qw(time);

my ($file, $iterations) = @ARGV;
open(my $fh, '<:raw', $file) or die "cannot read $file: $!";
my $text = decode('UTF-8', do { local $/; <$fh> });
close $fh;

# "." of the "any" newline convention.
my $d = '[^\r\n\x0b\x0c\x{85}\x{2028}\x{2029}]';
my @first = map { qr/$_/ } (
    "Lookup IP Address: <a href=($d*)>($d*)<\\/a>",
    "City<\\/td><td align=($d*)><b>($d*)<\\/b><\\/td>",
    "Country<\\/td><td align=($d*)><b>($d*)<\\/b><\\/td>",
    "State or Region<\\/td><td align=($d*)><b>($d*)<\\/b><\\/td>",
);
my $hosts = qr/whois\/($d*?)\">Whois/;

my @captures;
my $start = time;
for (1 .. $iterations) {
    @captures = ();
    for my $re (@first) {
        push @captures, ($text =~ $re) ? $2 : '(none)';
    }
    while ($text =~ /$hosts/g) {
        push @captures, $1;
    }
}
my $elapsed = (time - $start) / $iterations;
printf "%.9f\n", $elapsed;
print encode('UTF-8', $_), "\n" for @captures;
