-- The command catalogue dist/kmxcommands.db: one table per instrument model, named exactly as
-- the model appears in the identification answer, and one "<model>_init" table per model with
-- the order in which settings are sent back to the instrument. The controller only reads it.
-- See docs/catalogue.md.

CREATE TABLE KMX2 (
    shortname    TEXT NOT NULL, -- mnemonic in the short command set, letters only (optional "*")
    scpiname     TEXT,          -- long (SCPI) form
    scriptname   TEXT,          -- name in the instrument's script language
    type         TEXT NOT NULL, -- m measured value, r readable, w writable, c configuration (read-only)
    suffix       INTEGER,       -- numbered forms name1..name<suffix>, 0 for none
    groups       INTEGER,       -- highest index of the indexed form "name? i", 0 for none
    list         TEXT,          -- "(first:last)" index range of the list form, or empty
    modes        TEXT,          -- measuring modes 0..4 separated by ";"
    unit         TEXT,          -- "deg" is shown as the degree sign
    datatype     TEXT,
    abstract     TEXT,          -- one line, English
    abstract_de  TEXT,          -- the same in German
    scriptsyntax TEXT,          -- script editor help; "<br>" breaks the line
    minfirmware  REAL           -- first firmware that has the row
);
CREATE TABLE KMX6 AS SELECT * FROM KMX2 WHERE 0;
CREATE TABLE KMX8 AS SELECT * FROM KMX2 WHERE 0;

CREATE TABLE KMX2_init (
    groupid     INTEGER NOT NULL, -- transfer priority: lower groups are sent first
    commandlist TEXT NOT NULL     -- shortnames separated by "," without blanks
);
CREATE TABLE KMX6_init AS SELECT * FROM KMX2_init WHERE 0;
CREATE TABLE KMX8_init AS SELECT * FROM KMX2_init WHERE 0;
