-- Fills the model tables of schema.sql from the rows of commands.sql.
CREATE TEMP TABLE model (name TEXT, channels INTEGER);
INSERT INTO model VALUES ('KMX2', 1), ('KMX6', 4), ('KMX8', 8);

CREATE TEMP VIEW model_rows AS
SELECT m.name AS model, c.shortname, c.scpiname, c.scriptname, c.type,
       COALESCE(f.suffix, CASE WHEN c.suffix = 'ch' THEN m.channels ELSE CAST(c.suffix AS INTEGER) END) AS suffix,
       COALESCE(f.groups, c.groups) AS groups,
       c.list, c.modes, c.unit, c.datatype, c.abstract, c.abstract_de, c.scriptsyntax, c.minfirmware
FROM command c
JOIN model m ON instr(' ' || c.models || ' ', ' ' || m.name || ' ') > 0
LEFT JOIN model_form f ON f.model = m.name AND f.shortname = c.shortname AND c.shortname <> '';

INSERT INTO KMX2 SELECT shortname, scpiname, scriptname, type, suffix, groups, list, modes, unit,
    datatype, abstract, abstract_de, scriptsyntax, minfirmware FROM model_rows WHERE model = 'KMX2';
INSERT INTO KMX6 SELECT shortname, scpiname, scriptname, type, suffix, groups, list, modes, unit,
    datatype, abstract, abstract_de, scriptsyntax, minfirmware FROM model_rows WHERE model = 'KMX6';
INSERT INTO KMX8 SELECT shortname, scpiname, scriptname, type, suffix, groups, list, modes, unit,
    datatype, abstract, abstract_de, scriptsyntax, minfirmware FROM model_rows WHERE model = 'KMX8';

INSERT INTO KMX2_init SELECT groupid, commandlist FROM transfer_order
    WHERE instr(' ' || models || ' ', ' KMX2 ') > 0 ORDER BY groupid;
INSERT INTO KMX6_init SELECT groupid, commandlist FROM transfer_order
    WHERE instr(' ' || models || ' ', ' KMX6 ') > 0 ORDER BY groupid;
INSERT INTO KMX8_init SELECT groupid, commandlist FROM transfer_order
    WHERE instr(' ' || models || ' ', ' KMX8 ') > 0 ORDER BY groupid;
