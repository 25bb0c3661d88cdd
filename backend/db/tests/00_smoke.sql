begin;
create extension if not exists pgtap;
select plan(1);
select has_table('public', 'projects', 'projects exists');
select * from finish();
rollback;
