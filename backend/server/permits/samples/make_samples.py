#!/usr/bin/env python3
"""Writes the sample permit exports the local backend answers for the cities.

Each file is in its source's own published form. Every permit is made up:
the streets are real BC streets, the numbers, values and builders are not.
Dates run back from ANCHOR; the local backend moves them so that ANCHOR is
the day the feed is read. Run it again after changing it; the output is the
same on every run.
"""
import csv
import datetime as dt
import io
import json
import random
from pathlib import Path

HERE = Path(__file__).resolve().parent
ANCHOR = dt.date(2026, 12, 15)
rng = random.Random(35)

BUILDERS = [
    "Pacific Crest Homes Ltd.", "Riverbend Developments Inc.", "Mountainview Custom Builders",
    "Golden Ears Construction Ltd.", "Lions Gate Residential", "Cascade Pacific Builders",
    "Evergreen Infill Homes", "North Shore Framing Ltd", "Fraser Valley Homeworks Inc.",
    "Dunbar Heritage Builders", "Kerrisdale Custom Homes Inc.", "Panorama Ridge Developments",
    "Cloverdale Contracting Ltd.", "Sandhu Brothers Construction", "Westbridge Builders Corp.",
    "Coastline Homes Ltd", "NORTHSHORE BUILD GROUP", "Laneway Living Ltd.", "Tri-City Renovations Ltd",
    "Harbour Roofing & Exteriors", "Sunrise Multifamily Partners", "Bosa Street Townhomes Ltd.",
]


def builder():
    roll = rng.random()
    if roll < 0.12:
        return "Owner/Builder"
    if roll < 0.2:
        return ""
    return rng.choice(BUILDERS)


def day(back_max=90):
    # Most permits are recent; a few reach back three months.
    back = int(rng.triangular(0, back_max, 2))
    return ANCHOR - dt.timedelta(days=back)


VAN_STREETS = [
    ("W 16TH AVENUE", "V6R"), ("W 27TH AVENUE", "V6S"), ("E 49TH AVENUE", "V5P"), ("DUNBAR STREET", "V6S"),
    ("VICTORIA DRIVE", "V5N"), ("E 22ND AVENUE", "V5V"), ("W 41ST AVENUE", "V6M"), ("FRASER STREET", "V5W"),
    ("ARBUTUS STREET", "V6J"), ("NANAIMO STREET", "V5L"), ("W KING EDWARD AVENUE", "V6L"), ("PRINCE EDWARD STREET", "V5V"),
    ("E HASTINGS STREET", "V5K"), ("MAIN STREET", "V5V"), ("CAMBIE STREET", "V5Z"), ("KNIGHT STREET", "V5P"),
]
VAN_KINDS = [
    # type of work, permit category, specific use, description, value range, weight
    ("New Building", "New Build - Low Density Housing", "Single Detached House",
     "New 2 storey wood frame single family dwelling with secondary suite and detached garage", (850000, 1900000), 14),
    ("New Building", "New Build - Standalone Laneway", "Laneway House",
     "New 1.5 storey laneway house with one parking space", (280000, 520000), 12),
    ("New Building", "New Build - Low Density Housing", "Duplex",
     "New side by side duplex, wood frame, each unit with a secondary suite", (1100000, 2400000), 8),
    ("New Building", "New Build - Low Density Housing", "Multiplex",
     "New 3 storey multiplex with 6 dwelling units and detached garage", (2200000, 3900000), 6),
    ("New Building", "New Build - Multi-family", "Multiple Dwelling",
     "New 6 storey mixed use building with 48 dwelling units over retail and underground parking",
     (9000000, 26000000), 3),
    ("New Building", "New Build - Low Density Housing", "Townhouse",
     "New 3 storey townhouse development, 8 units, wood frame over one level of underground parking",
     (3500000, 6800000), 3),
    ("Addition / Alteration", "Renovation - Residential - Lower Complexity", "Single Detached House",
     "Addition to the rear of the existing dwelling and a new second storey deck", (120000, 420000), 10),
    ("Addition / Alteration", "Renovation - Residential - Lower Complexity", "Single Detached House",
     "Interior alterations to the basement to add a secondary suite", (40000, 150000), 8),
    ("Addition / Alteration", "Renovation - Residential - Lower Complexity", "Single Detached House",
     "Re-roof of the existing single family dwelling, no structural change", (15000, 45000), 6),
    ("Addition / Alteration", "Renovation - Commercial/Mixed Use - Lower Complexity", "Retail Store",
     "Tenant improvement to the ground floor retail unit and new storefront", (60000, 380000), 6),
    ("Addition / Alteration", "Renovation - Commercial/Mixed Use - Lower Complexity", "Office",
     "Interior alterations to office floors 3 and 4, sprinkler upgrades", (150000, 900000), 3),
]


def vancouver():
    rows, number = [], 1200
    demolished = []
    for _ in range(240):
        kind = rng.choices(VAN_KINDS, weights=[k[5] for k in VAN_KINDS])[0]
        street, postal = rng.choice(VAN_STREETS)
        house = rng.randrange(1000, 8900)
        issued = day()
        created = issued - dt.timedelta(days=rng.randrange(20, 160))
        number += rng.randrange(1, 9)
        address = f"{house} {street}, Vancouver, BC {postal} {rng.randrange(1, 9)}{rng.choice('ABCEGHJKLMNPRSTVWXYZ')}{rng.randrange(1, 9)}"
        value = round(rng.uniform(*kind[4]), -2)
        rows.append(van_row(f"BP-{issued.year}-{number:05d}", created, issued, value, kind[0], address,
                            kind[3], kind[1], kind[2], builder()))
        if kind[2] in ("Single Detached House", "Duplex") and kind[0] == "New Building" and rng.random() < 0.35:
            demolished.append((address, issued))
    # Demolitions of lots a rebuild permit was issued for, and a few still waiting for one.
    for address, issued in demolished:
        number += 1
        when = issued - dt.timedelta(days=rng.randrange(1, 20))
        rows.append(van_row(f"BP-{when.year}-{number:05d}", when - dt.timedelta(days=60), when, 25000.0,
                            "Demolition / Deconstruction", address,
                            "Demolition of the existing single family dwelling and accessory garage",
                            "Demolition / Deconstruction", "Single Detached House", "Coastal Demolition Ltd."))
    for _ in range(8):
        street, postal = rng.choice(VAN_STREETS)
        number += 1
        when = day(40)
        rows.append(van_row(f"BP-{when.year}-{number:05d}", when - dt.timedelta(days=45), when, 30000.0,
                            "Demolition / Deconstruction", f"{rng.randrange(1000, 8900)} {street}, Vancouver, BC {postal} 2K7",
                            "Demolition of the existing single family dwelling, deconstruction and recycling",
                            "Demolition / Deconstruction", "Single Detached House", builder()))
    rng.shuffle(rows)
    return rows


def van_row(number, created, issued, value, work, address, description, category, use, contractor):
    return {
        "permitnumber": number,
        "permitnumbercreateddate": created.isoformat(),
        "issuedate": issued.isoformat(),
        "permitelapseddays": (issued - created).days,
        "projectvalue": value,
        "typeofwork": work,
        "address": address,
        "projectdescription": description,
        "permitcategory": category,
        "applicant": rng.choice(["Studio North Design", "Wei Architecture Inc.", "Owner", "Ravi Mann", "Lanefab Design/Build"]),
        "applicantaddress": "Vancouver, BC",
        "propertyuse": ["Dwelling Uses"] if "House" in use or use in ("Duplex", "Multiplex", "Townhouse", "Multiple Dwelling") else ["Retail Uses"],
        "specificusecategory": [use],
        "buildingcontractor": contractor,
        "buildingcontractoraddress": "Vancouver, BC" if contractor and contractor != "Owner/Builder" else None,
        "issueyear": str(issued.year),
        "geolocalarea": rng.choice(["Dunbar-Southlands", "Kensington-Cedar Cottage", "Kitsilano", "Killarney", "Riley Park", "Marpole"]),
        "geom": {"type": "Feature", "geometry": {"coordinates": [round(-123.18 + rng.random() * 0.15, 6), round(49.21 + rng.random() * 0.07, 6)], "type": "Point"}, "properties": {}},
        "yearmonth": issued.strftime("%Y-%m"),
        "geo_point_2d": {"lon": round(-123.18 + rng.random() * 0.15, 6), "lat": round(49.21 + rng.random() * 0.07, 6)},
    }


SURREY_STREETS = ["64 AVE", "152 ST", "FRASER HWY", "168 ST", "88 AVE", "KING GEORGE BLVD", "24 AVE", "176 ST", "72 AVE", "128 ST"]
SURREY_KINDS = [
    ("NEW SINGLE FAMILY DWELLING", "SINGLE FAMILY DWELLING", "New 2 storey single family dwelling with basement and secondary suite", (700000, 1500000), 1, 14),
    ("NEW TOWNHOUSE", "TOWNHOUSE", "New 3 storey wood frame townhouse building, 6 units", (1800000, 3600000), 6, 7),
    ("NEW DUPLEX", "DUPLEX", "New duplex with attached garages", (900000, 1700000), 2, 5),
    ("NEW COACH HOUSE", "COACH HOUSE", "New coach house above detached garage", (250000, 450000), 1, 5),
    ("ADDITION", "SINGLE FAMILY DWELLING", "Addition to the existing dwelling, new family room and bedroom above", (90000, 320000), 0, 8),
    ("ALTERATION", "SINGLE FAMILY DWELLING", "Interior alterations to the kitchen and main floor bathroom", (30000, 110000), 0, 6),
    ("REROOF", "SINGLE FAMILY DWELLING", "Reroof with asphalt shingle, replace sheathing as needed", (14000, 38000), 0, 6),
    ("NEW APARTMENT", "APARTMENT", "New 6 storey wood frame apartment building, 96 units, over concrete parkade", (18000000, 32000000), 96, 2),
    ("DEMOLITION", "SINGLE FAMILY DWELLING", "Demolition of the existing dwelling", (15000, 30000), 0, 5),
    ("COMMERCIAL ALTERATION", "RETAIL", "Tenant improvement for a new restaurant", (80000, 450000), 0, 4),
]


def millis(d):
    return int(dt.datetime(d.year, d.month, d.day, 8, tzinfo=dt.timezone.utc).timestamp() * 1000)


def surrey():
    features, number = [], 2000
    for i in range(150):
        kind = rng.choices(SURREY_KINDS, weights=[k[5] for k in SURREY_KINDS])[0]
        issued = day()
        number += rng.randrange(1, 7)
        value = round(rng.uniform(*kind[3]), -2)
        features.append({"attributes": {
            "OBJECTID": i + 1,
            "FOLDER_NUMBER": f"{issued.year % 100:02d}-{number:06d}-000-00-BP",
            "ADDRESS": f"{rng.randrange(5000, 19900)} {rng.choice(SURREY_STREETS)}",
            "APPLICATION_DATE": millis(issued - dt.timedelta(days=rng.randrange(25, 120))),
            "ISSUE_DATE": millis(issued),
            "CONSTRUCTION_VALUE": value,
            "NEW_UNITS": kind[4],
            "ZONING": rng.choice(["RF", "RF-13", "RM-30", "RA", "CD", "C-5"]),
            "WORK_DESCRIPTION": kind[2],
            "WORK_TYPE": kind[0],
            "BUILDING_TYPE": kind[1],
            "CONTRACTOR": builder().upper() if rng.random() < 0.3 else builder(),
            "STATUS": "ISSUED",
        }, "geometry": {"x": round(-122.85 + rng.random() * 0.15, 6), "y": round(49.1 + rng.random() * 0.1, 6)}})
    return {"objectIdFieldName": "OBJECTID", "geometryType": "esriGeometryPoint",
            "spatialReference": {"wkid": 4326, "latestWkid": 4326},
            "fields": [{"name": k, "type": "esriFieldTypeString"} for k in features[0]["attributes"]],
            "features": features}


SURREY_APPS = [
    ("Rezoning and Development Permit", "Rezoning from RF to RM-30 and a Development Permit to allow {n} townhouse units", (8, 60)),
    ("Development Permit", "Development Permit for a 6 storey apartment building with {n} units and underground parking", (60, 180)),
    ("Subdivision", "Subdivision into {n} single family lots", (2, 8)),
    ("Development Variance Permit", "Development Variance Permit to reduce the rear yard setback for a new dwelling", (1, 1)),
    ("Rezoning", "Rezoning from RA to CD to allow a mixed use building with {n} units over commercial", (40, 220)),
]


def surrey_applications():
    features, number = [], 100
    for i in range(45):
        kind = rng.choice(SURREY_APPS)
        submitted = day(120)
        n = rng.randrange(kind[2][0], kind[2][1] + 1)
        number += rng.randrange(1, 5)
        features.append({"attributes": {
            "OBJECTID": i + 1,
            "APPLICATION_NUMBER": f"{7900 + submitted.year % 100}-{number:04d}-00",
            "ADDRESS": f"{rng.randrange(5000, 19900)} {rng.choice(SURREY_STREETS)}",
            "SUBMITTED_DATE": millis(submitted),
            "PROPOSED_UNITS": n,
            "EXISTING_ZONE": rng.choice(["RA", "RF", "RH", "C-8"]),
            "DESCRIPTION": kind[1].format(n=n),
            "APPLICATION_TYPE": kind[0],
            "APPLICANT": rng.choice(["Sunrise Multifamily Partners", "Panorama Ridge Developments", "Westbridge Builders Corp.",
                                     "Citiwest Consulting Ltd.", "Hub Engineering Inc.", ""]),
            "STATUS": rng.choice(["Pre-Council", "Initial Review", "Third Reading", "Public Hearing"]),
        }})
    return {"objectIdFieldName": "OBJECTID", "features": features}


TORONTO_STREETS = [("QUEEN", "ST", "E"), ("DANFORTH", "AVE", ""), ("BATHURST", "ST", ""), ("EGLINTON", "AVE", "W"),
                   ("LESLIE", "ST", ""), ("PAPE", "AVE", ""), ("ROXTON", "RD", "")]


def toronto():
    out = io.StringIO()
    fields = ["PERMIT_NUM", "REVISION_NUM", "PERMIT_TYPE", "STRUCTURE_TYPE", "WORK", "STREET_NUM", "STREET_NAME",
              "STREET_TYPE", "STREET_DIRECTION", "POSTAL", "GEO_ID", "WARD_GRID", "APPLICATION_DATE", "ISSUED_DATE",
              "COMPLETED_DATE", "STATUS", "DESCRIPTION", "CURRENT_USE", "PROPOSED_USE", "DWELLING_UNITS_CREATED",
              "DWELLING_UNITS_LOST", "EST_CONST_COST", "ASSEMBLY", "INSTITUTIONAL", "RESIDENTIAL",
              "BUSINESS_AND_PERSONAL_SERVICES", "MERCANTILE", "INDUSTRIAL", "INTERIOR_ALTERATIONS", "DEMOLITION",
              "BUILDER_NAME"]
    w = csv.writer(out, lineterminator="\r\n")
    w.writerow(fields)
    for i in range(40):
        issued = day()
        street = rng.choice(TORONTO_STREETS)
        kind = rng.choice([("Small Residential Projects", "SFD - Detached", "Addition(s)", "Rear two storey addition", 0, 180000),
                           ("New Houses", "SFD - Detached", "New Building", "Proposed 3 storey detached dwelling", 1, 1100000),
                           ("Demolition Folder (DM)", "SFD - Detached", "Demolition", "Demolish existing dwelling", 0, 20000),
                           ("Building Additions/Alterations", "Apartment Building", "Interior Alterations", "Interior alterations to units", 0, 250000)])
        w.writerow([f"{issued.year % 100} {180000 + i * 37:06d} BLD", "00", kind[0], kind[1], kind[2], str(rng.randrange(10, 900)),
                    street[0], street[1], street[2], "M4M", str(1000000 + i), "E1411",
                    (issued - dt.timedelta(days=90)).isoformat(), issued.isoformat(), "", "Permit Issued", kind[3],
                    "Single Family", "Single Family", str(kind[4]), "0", f"{kind[5]}", "", "", "", "", "", "", "", "",
                    rng.choice(["", "TORONTO INFILL BUILDERS INC", "OWNER"])])
    return out.getvalue()


def ods_csv(rows):
    out = io.StringIO()
    names = list(rows[0].keys())
    w = csv.writer(out, delimiter=";", lineterminator="\n")
    w.writerow(names)
    for r in rows:
        cells = []
        for n in names:
            v = r[n]
            if isinstance(v, list):
                v = ", ".join(v)
            elif isinstance(v, dict):
                v = json.dumps(v)
            elif v is None:
                v = ""
            cells.append(v)
        w.writerow(cells)
    return out.getvalue()


def main():
    van = vancouver()
    # Two rows that a reader must skip: a city export is never perfect.
    van.insert(17, dict(van[3], permitnumber=None))
    van.insert(63, dict(van[5], permitnumber="BP-2026-99901", projectvalue="1.2M"))
    (HERE / "vancouver.json").write_text(json.dumps(van, ensure_ascii=False, indent=1) + "\n")
    (HERE / "vancouver-export.csv").write_text(ods_csv(van))
    (HERE / "surrey.json").write_text(json.dumps(surrey(), indent=1) + "\n")
    (HERE / "surrey-applications.json").write_text(json.dumps(surrey_applications(), indent=1) + "\n")
    (HERE / "toronto.csv").write_text(toronto())
    (HERE / "ANCHOR").write_text(ANCHOR.isoformat() + "\n")


if __name__ == "__main__":
    main()
