-- Consistency checks run by the build after build.sql: any row returned fails the build.
-- A shortname the setup-header filter could never match (letters only, optional "*").
SELECT 'bad shortname: ' || shortname FROM command
 WHERE shortname <> '' AND (shortname GLOB '*[^A-Z*]*' OR shortname GLOB '?*[*]*');
-- A shortname twice in one model.
SELECT 'duplicate shortname: ' || model || ' ' || shortname FROM model_rows
 WHERE shortname <> '' GROUP BY model, shortname HAVING count(*) > 1;
-- An unknown datatype text on a measured value.
SELECT 'bad datatype: ' || shortname FROM command WHERE type GLOB '*m*' AND datatype NOT IN
 ('long', 'float', 'time_t', 'msectime', 'bitfield', 'string', 'commaseparated', 'date', 'time', 'binarystringlist');
-- A per-model form for a model that lacks the command.
SELECT 'model_form without command: ' || f.model || ' ' || f.shortname FROM model_form f
 WHERE NOT EXISTS (SELECT 1 FROM model_rows r WHERE r.model = f.model AND r.shortname = f.shortname);
-- A transfer-order entry that is no setting of any model.
WITH RECURSIVE split(rest, name) AS (
    SELECT commandlist || ',', '' FROM transfer_order
    UNION ALL
    SELECT substr(rest, instr(rest, ',') + 1), substr(rest, 1, instr(rest, ',') - 1) FROM split WHERE rest <> '')
SELECT 'transfer order names no setting: ' || name FROM split WHERE name <> '' AND NOT EXISTS
 (SELECT 1 FROM command c WHERE c.shortname = split.name AND
  (c.type GLOB '*r*w*' OR c.type GLOB '*w*r*' OR c.type GLOB '*c*'));
-- A command without its descriptions or its modes.
SELECT 'incomplete row: ' || shortname FROM command
 WHERE type <> '' AND (coalesce(abstract, '') = '' OR coalesce(abstract_de, '') = '' OR coalesce(modes, '') = '');
-- A script-only row must not look like an instrument command.
SELECT 'script row with a shortname: ' || scriptname FROM command WHERE type = '' AND shortname <> '';
