-- The demo safety library of Alder Ridge Builders: the crew orientation in
-- three versions, three safe work procedures (fall protection for everyone,
-- nail guns for framers, lifting for labourers), toolbox talks and inspection
-- checklists, each with the versions the office published over two years.
-- The toolbox talks and telehandler checks the crews sent point at the
-- version they were made on. Birchwood Contracting has just turned Field
-- Safety on and has no documents yet.
--
-- No document names a person or holds a phone number or an e-mail address:
-- the library goes to every phone, and the import refuses such texts.

select exists (select 1 from public.library_templates
  where tenant_id = 'a1000000-0000-4000-8000-000000000000' and template_key = 'orientation') as demo_loaded \gset
\if :demo_loaded
\echo 'The demo safety library is already loaded.'
\quit
\endif

begin;

create temporary table demo_library (
  template_key text not null,
  record_type text not null,
  version integer not null,
  title text not null,
  age_days integer not null,
  body jsonb not null,
  primary key (template_key, version)
) on commit drop;

insert into demo_library values
-- ---------------------------------------------------------------- orientation
('orientation', 'orientation', 1, 'Alder Ridge Builders crew orientation', 770, $${
  "sections": [
    {"title": "Welcome and who to ask",
     "text": "Welcome to Alder Ridge Builders. On every site your foreman is the first person to ask about the work, the hazards and the plan for the day. The office can always reach the owner."},
    {"title": "Your rights on every job",
     "text": "Under the WorkSafeBC regulation every worker has three rights:",
     "items": ["The right to know about the hazards of your work", "The right to take part in health and safety on the site", "The right to refuse unsafe work without being punished for it"]},
    {"title": "First aid and emergencies",
     "text": "Every site has a first aid kit in the trailer or the foreman's truck, and the emergency plan is posted by the site entrance.",
     "items": ["For a serious injury or a fire, call 911 first", "Then tell your foreman, who calls the office", "Know where the first aid kit and the fire extinguisher are before you start"]},
    {"title": "Site rules",
     "items": ["Hard hat, safety boots and a high-visibility vest at all times", "No alcohol, cannabis or other drugs on site", "Keep walkways, stairs and exits clear", "Park where the foreman shows you, never in front of the neighbours' driveways"]},
    {"title": "Reporting incidents and near misses",
     "text": "Report every injury, incident and near miss the same day, even when nobody was hurt. A near miss today is how we stop an injury tomorrow."}
  ],
  "acknowledgement": "I have read the orientation, I know who to ask, and I will stop work that is not safe."
}$$),
('orientation', 'orientation', 2, 'Alder Ridge Builders crew orientation', 400, $${
  "sections": [
    {"title": "Welcome and who to ask",
     "text": "Welcome to Alder Ridge Builders. On every site your foreman is the first person to ask about the work, the hazards and the plan for the day. The office can always reach the owner."},
    {"title": "Your rights on every job",
     "text": "Under the WorkSafeBC regulation every worker has three rights:",
     "items": ["The right to know about the hazards of your work", "The right to take part in health and safety on the site", "The right to refuse unsafe work without being punished for it"]},
    {"title": "First aid and emergencies",
     "text": "Every site has a first aid kit in the trailer or the foreman's truck, and the emergency plan is posted by the site entrance.",
     "items": ["For a serious injury or a fire, call 911 first", "Then tell your foreman, who calls the office", "Know where the first aid kit and the fire extinguisher are before you start"]},
    {"title": "Site rules",
     "items": ["Hard hat, safety boots and a high-visibility vest at all times", "No alcohol, cannabis or other drugs on site", "Keep walkways, stairs and exits clear", "Park where the foreman shows you, never in front of the neighbours' driveways"]},
    {"title": "The phone app",
     "text": "Clock in on the phone when you arrive at the site and clock out when you leave. Fill in the FLHA with your crew before work starts, and sign the procedures the phone shows you as to sign."},
    {"title": "Reporting incidents and near misses",
     "text": "Report every injury, incident and near miss in the phone app the same day, even when nobody was hurt. A near miss today is how we stop an injury tomorrow."}
  ],
  "acknowledgement": "I have read the orientation, I know who to ask, and I will stop work that is not safe."
}$$),
('orientation', 'orientation', 3, 'Alder Ridge Builders crew orientation', 45, $${
  "sections": [
    {"title": "Welcome and who to ask",
     "text": "Welcome to Alder Ridge Builders. On every site your foreman is the first person to ask about the work, the hazards and the plan for the day. The office can always reach the owner."},
    {"title": "Your rights on every job",
     "text": "Under the WorkSafeBC regulation every worker has three rights:",
     "items": ["The right to know about the hazards of your work", "The right to take part in health and safety on the site", "The right to refuse unsafe work without being punished for it"]},
    {"title": "First aid and emergencies",
     "text": "Every site has a first aid kit in the trailer or the foreman's truck, and the emergency plan is posted by the site entrance.",
     "items": ["For a serious injury or a fire, call 911 first", "Then tell your foreman, who calls the office", "Know where the first aid kit, the fire extinguisher and the muster point are before you start"]},
    {"title": "Site rules",
     "items": ["Hard hat, safety boots and a high-visibility vest at all times", "No alcohol, cannabis or other drugs on site", "Keep walkways, stairs and exits clear", "Phones away while you run a saw, a nail gun or a machine", "Park where the foreman shows you, never in front of the neighbours' driveways"]},
    {"title": "Cold, dark and wet weather",
     "items": ["Salt or sand decks, stairs and ladders before anyone climbs", "Work under site lights or with a headlamp before sunrise", "Dress in layers and take your breaks in the heated trailer"]},
    {"title": "The phone app",
     "text": "Clock in on the phone when you arrive at the site and clock out when you leave. Fill in the FLHA with your crew before work starts, and sign the procedures the phone shows you as to sign."},
    {"title": "Reporting incidents and near misses",
     "text": "Report every injury, incident and near miss in the phone app the same day, even when nobody was hurt. A near miss today is how we stop an injury tomorrow."}
  ],
  "acknowledgement": "I have read the orientation, I know who to ask, and I will stop work that is not safe."
}$$),
-- ---------------------------------------------------------------- safe work procedures
('swp.fall-protection-over-3-m', 'swp', 1, 'Fall protection over 3 m', 770, $${
  "sections": [
    {"title": "When you need fall protection",
     "text": "Above 3 m, or where a fall from any height could cause a serious injury, you work behind guardrails or tied off to a fall arrest system."},
    {"title": "Guardrails first",
     "items": ["Top rail at about 1 m, with a mid rail", "Guardrails up before the deck is used, not after", "Cover or guard every floor opening and mark it"]},
    {"title": "Harness and lanyard",
     "items": ["Inspect your harness and lanyard before each use", "Tie off to an anchor rated for 22 kN (5,000 lb)", "Keep the lanyard short so a fall stops before you hit anything"]},
    {"title": "Rescue",
     "text": "Nobody works at height alone. The crew must be able to reach a fallen worker within minutes; the rescue plan is posted in the trailer."}
  ],
  "required": true,
  "trades": []
}$$),
('swp.fall-protection-over-3-m', 'swp', 2, 'Fall protection over 3 m', 200, $${
  "sections": [
    {"title": "When you need fall protection",
     "text": "Above 3 m, or where a fall from any height could cause a serious injury, you work behind guardrails or tied off to a fall arrest system."},
    {"title": "Guardrails first",
     "items": ["Top rail at about 1 m, with a mid rail", "Guardrails up before the deck is used, not after", "Cover or guard every floor opening and mark it"]},
    {"title": "Harness and lanyard",
     "items": ["Inspect your harness and lanyard before each use", "Tie off to an anchor rated for 22 kN (5,000 lb)", "Keep the lanyard short so a fall stops before you hit anything"]},
    {"title": "Roof work",
     "items": ["Slide guards or a warning line before work on the roof starts", "No roof work in frost, snow or strong wind"]},
    {"title": "Rescue",
     "text": "Nobody works at height alone. The crew must be able to reach a fallen worker within minutes; the rescue plan is posted in the trailer."}
  ],
  "required": true,
  "trades": []
}$$),
('swp.nail-guns-and-framing', 'swp', 1, 'Nail guns and framing', 600, $${
  "sections": [
    {"title": "Before you start",
     "items": ["Use the sequential (single-shot) trigger for framing", "Check the safety tip and the trigger every morning", "Disconnect the air or the battery before you clear a jam"]},
    {"title": "While you work",
     "items": ["Keep your free hand 30 cm away from the nail", "Never point the gun at anyone, loaded or not", "Watch for knots and metal connectors that can deflect a nail"]}
  ],
  "required": false,
  "trades": ["Framer"]
}$$),
('swp.nail-guns-and-framing', 'swp', 2, 'Nail guns and framing', 60, $${
  "sections": [
    {"title": "Before you start",
     "items": ["Use the sequential (single-shot) trigger for framing", "Check the safety tip and the trigger every morning", "Disconnect the air or the battery before you clear a jam"]},
    {"title": "While you work",
     "items": ["Keep your free hand 30 cm away from the nail", "Never point the gun at anyone, loaded or not", "Watch for knots and metal connectors that can deflect a nail"]},
    {"title": "Raising walls",
     "text": "Raise a wall with enough people for its weight, brace it before anyone lets go, and call out every lift before it starts."}
  ],
  "required": false,
  "trades": ["Framer"]
}$$),
('swp.lifting-and-carrying-materials', 'swp', 1, 'Lifting and carrying materials', 20, $${
  "sections": [
    {"title": "Plan the lift",
     "items": ["Look at the path first: clear it of cords, scraps and ice", "Know where the load goes down before you pick it up"]},
    {"title": "Lift right",
     "items": ["Keep the load close to your body", "Bend your knees, not your back", "Do not twist while you carry: turn with your feet"]},
    {"title": "Get help",
     "text": "Use a dolly, the telehandler or a second person for anything over 23 kg or longer than you can carry alone. Sheet goods go two to a sheet in the wind."}
  ],
  "required": false,
  "trades": ["Labourer"]
}$$),
-- ---------------------------------------------------------------- toolbox talks
('toolbox.ladder-safety', 'toolbox', 1, 'Ladder safety', 770, $${
  "sections": [
    {"title": "Three points of contact",
     "text": "Two hands and a foot, or two feet and a hand, on the ladder at all times. Carry tools on your belt or hoist them up, never in your hands."},
    {"title": "Set-up",
     "items": ["Set it 1 out for every 4 up", "Extend it 1 m past the landing", "Tie it off at the top or have someone hold it"]},
    {"title": "Inspect before use",
     "items": ["Rails and rungs straight and uncracked", "Feet and locks working", "Take a damaged ladder out of service and tag it"]}
  ]
}$$),
('toolbox.heat-stress', 'toolbox', 1, 'Heat stress', 770, $${
  "sections": [
    {"title": "Signs of heat exhaustion",
     "items": ["Heavy sweating, headache, dizziness", "Cramps or nausea", "Pale, clammy skin"]},
    {"title": "Water, rest, shade",
     "text": "Drink a cup of water every 20 minutes, even when you are not thirsty. Take your breaks in the shade."}
  ]
}$$),
('toolbox.heat-stress', 'toolbox', 2, 'Heat stress', 380, $${
  "sections": [
    {"title": "Signs of heat exhaustion",
     "items": ["Heavy sweating, headache, dizziness", "Cramps or nausea", "Pale, clammy skin"]},
    {"title": "Heat stroke is an emergency",
     "text": "Confusion, hot dry skin or collapse means heat stroke: call 911, move the worker to the shade and cool them with water while you wait."},
    {"title": "Water, rest, shade",
     "text": "Drink a cup of water every 20 minutes, even when you are not thirsty. Take your breaks in the shade; on hot days heavy work moves to the morning."},
    {"title": "Buddy checks",
     "text": "Keep an eye on each other, and on new crew most of all: they are not used to the heat yet."}
  ]
}$$),
('toolbox.silica-dust-when-cutting-concrete', 'toolbox', 1, 'Silica dust when cutting concrete', 770, $${
  "sections": [
    {"title": "Why silica matters",
     "text": "Cutting, grinding or drilling concrete and fibre cement makes a fine dust that scars the lungs. The damage does not heal."},
    {"title": "Control the dust",
     "items": ["Cut wet, or with a saw that has a vacuum shroud", "Never dry sweep: use a vacuum or wet the dust"]}
  ]
}$$),
('toolbox.silica-dust-when-cutting-concrete', 'toolbox', 2, 'Silica dust when cutting concrete', 250, $${
  "sections": [
    {"title": "Why silica matters",
     "text": "Cutting, grinding or drilling concrete and fibre cement makes a fine dust that scars the lungs. The damage does not heal."},
    {"title": "Control the dust",
     "items": ["Cut wet, or with a saw that has a vacuum shroud", "Never dry sweep: use a vacuum or wet the dust", "Cut outside, downwind of the crew"]},
    {"title": "Respirators",
     "items": ["A fitted half-face respirator with P100 filters when you cut", "Shave for the fit: a beard breaks the seal", "Ask the office for a fit test"]}
  ]
}$$),
-- ---------------------------------------------------------------- inspection checklists
('inspection.scaffold-inspection', 'inspection', 1, 'Scaffold inspection', 770, $${
  "equipment_type": "Scaffold",
  "items": [
    {"id": "base-plates-and-mudsills", "label": "Base plates and mudsills"},
    {"id": "guardrails-in-place", "label": "Guardrails in place"},
    {"id": "planks-secured", "label": "Planks secured"},
    {"id": "tag-current", "label": "Tag current"}
  ]
}$$),
('inspection.scaffold-inspection', 'inspection', 2, 'Scaffold inspection', 150, $${
  "equipment_type": "Scaffold",
  "items": [
    {"id": "base-plates-and-mudsills", "label": "Base plates and mudsills"},
    {"id": "guardrails-and-toe-boards-in-place", "label": "Guardrails and toe boards in place"},
    {"id": "planks-secured", "label": "Planks secured"},
    {"id": "access-ladder-tied-off", "label": "Access ladder tied off"},
    {"id": "tag-current-and-signed", "label": "Tag current and signed"}
  ]
}$$),
('inspection.telehandler-daily-check', 'inspection', 1, 'Telehandler daily check', 770, $${
  "equipment_type": "Telehandler",
  "items": [
    {"id": "tires-and-wheels", "label": "Tires and wheels"},
    {"id": "hydraulic-leaks", "label": "Hydraulic leaks"},
    {"id": "horn-and-lights", "label": "Horn and lights"},
    {"id": "seat-belt", "label": "Seat belt"},
    {"id": "forks-and-carriage", "label": "Forks and carriage"}
  ]
}$$),
('inspection.harness-and-lanyard', 'inspection', 1, 'Harness and lanyard', 300, $${
  "equipment_type": "Harness",
  "items": [
    {"id": "webbing-free-of-cuts-burns-and-paint", "label": "Webbing free of cuts, burns and paint"},
    {"id": "stitching-intact", "label": "Stitching intact"},
    {"id": "buckles-and-d-ring-undamaged", "label": "Buckles and D-ring undamaged"},
    {"id": "lanyard-and-shock-pack-intact", "label": "Lanyard and shock pack intact"},
    {"id": "inspection-tag-current", "label": "Inspection tag current"}
  ]
}$$);

insert into public.library_templates (tenant_id, template_key, record_type, version, title, body, is_current, language,
  created_by, created_at)
select 'a1000000-0000-4000-8000-000000000000', d.template_key, d.record_type, d.version, d.title, d.body,
  d.version = (select max(v.version) from demo_library v where v.template_key = d.template_key), 'en',
  case when d.version % 2 = 1 then 'a0000000-0000-4000-8000-000000000001'::uuid
    else 'a0000000-0000-4000-8000-000000000002'::uuid end,
  (current_date - d.age_days + time '15:20') at time zone 'America/Vancouver'
from demo_library d;

-- Toolbox talks and telehandler checks name the version that was on the
-- foreman's phone that day: the talk of the week, as the crews took turns,
-- and the version published before the form was made. Naming the version
-- is no change of the form itself, so no trigger may stamp it as changed.
set local session_replication_role = replica;
update public.field_records r
set template_id = t.id, template_version = t.version,
  template_current = not exists (select 1 from public.library_templates n
    where n.tenant_id = t.tenant_id and n.template_key = t.template_key and n.version > t.version
      and n.created_at <= r.received_at)
from public.field_records f
cross join lateral (
  select lt.* from public.library_templates lt
  where lt.tenant_id = f.tenant_id
    and lt.template_key = case when f.record_type = 'inspection' then 'inspection.telehandler-daily-check'
      else (array['toolbox.ladder-safety', 'toolbox.heat-stress', 'toolbox.silica-dust-when-cutting-concrete'])[
        1 + extract(week from f.created_at_device at time zone 'America/Vancouver')::int % 3] end
    and lt.created_at <= f.created_at_device
  order by lt.version desc
  limit 1
) t
where r.id = f.id and f.tenant_id = 'a1000000-0000-4000-8000-000000000000' and f.template_id is null
  and (f.record_type = 'toolbox' or (f.record_type = 'inspection' and f.payload ->> 'equipment_type' = 'Telehandler'));
set local session_replication_role = origin;

-- Birchwood turned Field Safety on this month: nothing published yet, so no
-- phone of theirs is locked.
insert into public.tenant_modules (tenant_id, module, enabled)
values ('b1000000-0000-4000-8000-000000000000', 'field_safety', true)
on conflict (tenant_id, module) do update set enabled = true;

commit;
