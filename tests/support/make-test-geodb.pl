#!/usr/bin/perl
# Writes a small city database in the layout of DB-IP's free city database (a flat map per
# network: city, country_code, latitude, longitude, postcode, state1, state2, timezone), for the
# geolocation tests: the IPv4 one, or with --ipv6 the IPv6 one. Both say they were built on
# 2024-05-01. Usage: make-test-geodb.pl [--ipv6] OUTPUT.mmdb
use strict;
use warnings;
use utf8;
use MaxMind::DB::Writer::Tree;

my $ipv6 = @ARGV && $ARGV[0] eq '--ipv6';
shift if $ipv6;
my $out = shift or die "usage: $0 [--ipv6] OUTPUT.mmdb\n";

my %types = (
    city         => 'utf8_string',
    country_code => 'utf8_string',
    latitude     => 'float',
    longitude    => 'float',
    postcode     => 'utf8_string',
    state1       => 'utf8_string',
    state2       => 'utf8_string',
    timezone     => 'utf8_string',
);

my $tree = MaxMind::DB::Writer::Tree->new(
    ip_version    => $ipv6 ? 6 : 4,
    record_size   => 28,
    database_type => $ipv6 ? 'city ipv6' : 'city ipv4',
    languages     => [],
    description   => { en => 'Pinpost test city database' },
    # The test networks are documentation ranges, which the writer leaves out by default.
    remove_reserved_networks => 0,
    map_key_type_callback    => sub { $types{ $_[0] } },
);

sub record {
    my ($city, $state, $country, $latitude, $longitude) = @_;
    return {
        city => $city, state1 => $state, country_code => $country, state2 => '',
        postcode => '', timezone => '', latitude => $latitude // 0.0,
        longitude => $longitude // 0.0,
    };
}

# A fixed build date, so that what pinpostd says of it can be checked (2024-05-01 00:00 UTC).
$tree->_set_build_epoch(1714521600);

if ($ipv6) {
    # Documentation prefixes (2001:db8::/32), as DB-IP's IPv6 file holds only IPv6 networks.
    $tree->insert_network('2001:db8:1::/48', record('Reykjavík', 'Capital Region', 'IS'));
    $tree->insert_network('2001:db8:2::/48', record('Zürich', 'Zurich', 'CH'));
} else {
    $tree->insert_network('198.51.100.0/24', record('Oslo', 'Oslo', 'NO', 59.9127, 10.7461));
    $tree->insert_network('203.0.113.0/25', record('Zürich', 'Zurich', 'CH', 47.3769, 8.5417));
    # Markup in the data, no state, and a code the ISO table lacks.
    $tree->insert_network('203.0.113.128/25', record('A&B <i>x</i>', '', 'XK', 42.6629, 21.1655));
}

open my $fh, '>:raw', $out or die "cannot write $out: $!\n";
$tree->write_tree($fh);
close $fh or die "cannot write $out: $!\n";
