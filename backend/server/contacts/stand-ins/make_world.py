#!/usr/bin/env python3
"""Writes the contact search's stand-in world: world.json (BC registry
entries, map places, site behaviours, mail domains, DNS names) and the
builders' small websites under sites/. Every name is made up and every
host is under the reserved .example.test domain. Run it again after editing
the tables below; the output is committed beside it."""
import hashlib
import json
import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))

# name, host (None: no website), registry status (None: not registered),
# kind of site, phone, e-mail local part
BUILDERS = [
    ('North Shore Framing Ltd', 'northshoreframing.example.test', 'ACT', 'contact_page', '604-555-0142', 'info'),
    ('Westbridge Builders Corp.', 'westbridgebuilders.example.test', 'ACT', 'no_unsolicited', '778-555-0110', 'estimating'),
    ('Cloverdale Contracting Ltd.', None, 'ACT', None, None, None),
    ('Coastline Homes Ltd', 'coastlinehomes.example.test', 'HIS', 'no_mail', '604-555-0171', 'hello'),
    ('Harbour Roofing & Exteriors', 'harbourroofing.example.test', 'ACT', 'redirect_private', None, None),
    ('Tri-City Renovations Ltd', 'tricityreno.example.test', 'ACT', 'never_answers', None, None),
    ('Northshore Build Group', 'northshorebuild.example.test', 'ODD', 'generic', '604-555-0133', 'projects'),
    ('Bosa Street Townhomes Ltd.', 'bosastreettownhomes.example.test', 'ACT', 'generic', '604-555-0120', 'sales'),
    ('Cascade Pacific Builders', 'cascadepacific.example.test', 'ACT', 'generic', '604-555-0125', 'office'),
    ('Citiwest Consulting Ltd.', None, 'ACT', None, None, None),
    ('Coastal Demolition Ltd.', 'coastaldemolition.example.test', 'ACT', 'phone_only', '604-555-0127', None),
    ('Dunbar Heritage Builders', 'dunbarheritage.example.test', 'ACT', 'generic', '604-555-0131', 'build'),
    ('Evergreen Infill Homes', 'evergreeninfill.example.test', 'ACT', 'generic', '778-555-0135', 'hello'),
    ('Fraser Valley Homeworks Inc.', 'fraservalleyhomeworks.example.test', 'ACT', 'generic', '604-555-0138', 'info'),
    ('Golden Ears Construction Ltd.', 'goldenears.example.test', 'ACT', 'generic', '604-555-0144', 'office'),
    ('Hub Engineering Inc.', None, 'ACT', None, None, None),
    ('Kerrisdale Custom Homes Inc.', 'kerrisdalecustom.example.test', 'ACT', 'generic', '604-555-0147', 'build'),
    ('Laneway Living Ltd.', 'lanewayliving.example.test', 'ACT', 'generic', '778-555-0150', 'hello'),
    ('Lions Gate Residential', 'lionsgateres.example.test', 'ACT', 'email_only', None, 'inquiries'),
    ('Mountainview Custom Builders', 'mountainviewcustom.example.test', 'ACT', 'generic', '604-555-0153', 'info'),
    ('Pacific Crest Homes Ltd.', 'pacificcrest.example.test', 'ACT', 'generic', '604-555-0156', 'info'),
    ('Panorama Ridge Developments', 'panoramaridge.example.test', 'ACT', 'generic', '604-555-0158', 'development'),
    ('Riverbend Developments Inc.', 'riverbend.example.test', 'ACT', 'generic', '604-555-0161', 'info'),
    ('Sandhu Brothers Construction', 'sandhubrothers.example.test', 'ACT', 'generic', '604-555-0163', 'office'),
    ('Sunrise Multifamily Partners', 'sunrisemultifamily.example.test', 'ACT', 'generic', '778-555-0166', 'partners'),
    ('Seaside Living Corp.', None, 'HIS', None, None, None),
    ('Cornerstone Builders Ltd', 'cornerstonebuilders.example.test', 'ACT', 'generic', '604-555-0168', 'info'),
]

# Sites that only the fetcher's tests visit.
TEST_SITES = {
    'endless.example.test': {'behaviour': 'endless'},
    'huge.example.test': {'behaviour': 'huge'},
    'loop.example.test': {'behaviour': 'redirect_loop'},
    'notapage.example.test': {'behaviour': 'not_html'},
    'silent.example.test': {'behaviour': 'never_answers'},
    'to-loopback.example.test': {'behaviour': 'redirect', 'location': 'http://127.0.0.1/admin'},
    'to-localhost.example.test': {'behaviour': 'redirect', 'location': 'http://localhost/'},
    'to-private.example.test': {'behaviour': 'redirect', 'location': 'http://192.168.1.1/'},
    'to-metadata.example.test': {'behaviour': 'redirect', 'location': 'http://169.254.169.254/latest/meta-data/'},
    'to-multicast.example.test': {'behaviour': 'redirect', 'location': 'http://224.0.0.251/'},
    'to-v6-loopback.example.test': {'behaviour': 'redirect', 'location': 'http://[::1]/'},
    'to-v4-mapped.example.test': {'behaviour': 'redirect', 'location': 'http://[::ffff:10.0.0.1]/'},
    'to-intranet-name.example.test': {'behaviour': 'redirect', 'location': 'http://intranet.example.test/'},
    'to-other-port.example.test': {'behaviour': 'redirect', 'location': 'http://northshoreframing.example.test:8080/'},
    'to-file.example.test': {'behaviour': 'redirect', 'location': 'file:///etc/passwd'},
    'to-good.example.test': {'behaviour': 'redirect', 'location': 'http://northshoreframing.example.test/'},
}

DNS = {
    'loopback.example.test': '127.0.0.1',
    'intranet.example.test': '10.0.0.8',
    'linklocal.example.test': '169.254.10.20',
    'multicast.example.test': '239.1.2.3',
    'v6-loopback.example.test': '::1',
    'v6-unique-local.example.test': 'fd00::7',
    'shared.example.test': '100.64.0.9',
}


def place_id(name):
    digest = hashlib.sha256(name.encode()).hexdigest()
    return 'ChIJ' + digest[:23]


def page(title, body, nav=True):
    links = ('<nav><a href="/">Home</a> | <a href="/about">About us</a> | '
             '<a href="/contact-us">Contact</a></nav>') if nav else ''
    return ('<!doctype html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
            f'<title>{title}</title>\n<script>window.dataLayer=[];'
            'var support="webmaster@analytics.example.test";</script>\n'
            '<style>body{font-family:sans-serif} .x:after{content:"a@b.example.test"}</style>\n'
            f'</head>\n<body>\n<header><h1>{title}</h1>{links}</header>\n{body}\n'
            f'<footer><p>&copy; {title}. Building permit BP-2024-01234 issued 2024-05-17.</p></footer>\n'
            '</body>\n</html>\n')


def write_site(name, host, kind, phone, local):
    folder = os.path.join(HERE, 'sites', host)
    os.makedirs(folder, exist_ok=True)
    email = f'{local}@{host}' if local else None
    city = 'Vancouver'
    home = (f'<main><p>{name} builds homes across the Lower Mainland: new houses, laneway homes, '
            'duplexes and townhouses, framed by our own crews.</p>'
            '<p>Licensed residential builder, BC Housing #48213. Projects from $350,000 to $4,500,000.</p></main>')
    about = (f'<main><h2>About {name}</h2><p>Family run since 1998. Our site supervisors are on every job.</p>'
             '<p>Call us to talk about your project.</p></main>')
    contact = '<main><h2>Contact us</h2>'
    # An e-mail-only builder writes its address on the home page alone, and
    # in words rather than as a link.
    if email and kind != 'email_only':
        contact += f'<p>Email: <a href="mailto:{email}">{email}</a></p>'
    if phone:
        digits = phone.replace('-', '')
        area, exch, line = phone.split('-')
        contact += f'<p>Office: <a href="tel:+1{digits}">({area}) {exch}-{line}</a></p>'
    contact += f'<p>Office hours Monday to Friday, 8 am to 4:30 pm. Unit 3, 1180 Industrial Way, {city} BC.</p>'
    if kind == 'no_unsolicited':
        contact += ('<p>Please note: we do not accept unsolicited commercial e-mail at these addresses. '
                    'Suppliers, please use our vendor form.</p>')
    contact += '</main>'
    robots = 'User-agent: *\nDisallow: /private/\n'
    if kind == 'phone_only':
        contact = contact.replace('<h2>Contact us</h2>', '<h2>Call us</h2>')
    if kind == 'email_only':
        home = home.replace('</main>', f'<p>Questions? Write to {email.replace("@", " [at] ")}.</p></main>')
    files = {'index.html': page(name, home), 'about.html': page(name, about), 'contact-us.html': page(name, contact),
             'robots.txt': robots}
    if kind == 'contact_page':
        # Only the contact page lists the address; the home page has a
        # number that is not a phone and an address inside a script.
        files['index.html'] = page(name, home.replace(
            '</main>', '<p>Job line 604 555 01 (press 2). Permit no. 6045550123456.</p>'
            '<script>var hidden = "quotes@northshoreframing.example.test";</script></main>'))
        files['robots.txt'] = 'User-agent: *\nDisallow: /private/\n\nUser-agent: BadBot\nDisallow: /\n'
    for file_name, text in files.items():
        with open(os.path.join(folder, file_name), 'w', encoding='utf-8') as out:
            out.write(text)


def main():
    shutil.rmtree(os.path.join(HERE, 'sites'), ignore_errors=True)
    registry, places, sites, mail = [], [], {}, []
    for n, (name, host, status, kind, phone, local) in enumerate(BUILDERS):
        if status:
            entry = {'source_id': f'BC{1102300 + n * 37:07d}', 'name': name.upper(),
                     'status': 'ACT' if status == 'ODD' else status}
            if status == 'ODD':
                entry['odd_answer'] = True
            registry.append(entry)
        place = {'id': place_id(name), 'name': name, 'phone': f'({phone[:3]}) {phone[4:]}' if phone else '604-555-0190'}
        if host:
            place['website'] = f'http://{host}/'
        if name != 'Citiwest Consulting Ltd.' and name != 'Seaside Living Corp.':
            places.append(place)
        if not host:
            continue
        if kind == 'redirect_private':
            sites[host] = {'behaviour': 'redirect', 'location': 'http://10.20.30.40/'}
        elif kind == 'never_answers':
            sites[host] = {'behaviour': 'never_answers'}
        else:
            sites[host] = {'behaviour': 'pages'}
            write_site(name, host, kind, phone, local)
            if kind != 'no_mail':
                mail.append(host)
    sites.update(TEST_SITES)
    world = {
        'note': 'The contact search stand-ins: written by make_world.py; every name is made up.',
        'registry': registry, 'places': places, 'sites': sites, 'mail_domains': sorted(mail), 'dns': DNS,
    }
    with open(os.path.join(HERE, 'world.json'), 'w', encoding='utf-8') as out:
        json.dump(world, out, indent=1)
        out.write('\n')


if __name__ == '__main__':
    main()
