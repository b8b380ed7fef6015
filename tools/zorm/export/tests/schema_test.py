#!/usr/bin/env python3
"""zorm export's JSON against its JSON Schema, and the Bencher Metric Format
files against the shape that format defines, with python3-jsonschema (Debian).

Usage: schema_test.py SCHEMA GOLDEN_FOLDER
"""
import json
import pathlib
import sys

import jsonschema

# The Bencher Metric Format: benchmark names, each holding measures, each a
# value with optional lower and upper values.
BMF_SCHEMA = {
    "$schema": "http://json-schema.org/draft-07/schema#",
    "type": "object",
    "additionalProperties": {
        "type": "object",
        "minProperties": 1,
        "additionalProperties": {
            "type": "object",
            "required": ["value"],
            "properties": {
                "value": {"type": "number"},
                "lower_value": {"type": "number"},
                "upper_value": {"type": "number"},
            },
            "additionalProperties": False,
        },
    },
}


def main():
    schema = json.loads(pathlib.Path(sys.argv[1]).read_text())
    golden = pathlib.Path(sys.argv[2])
    jsonschema.Draft7Validator.check_schema(schema)
    checked = 0
    for name, against in [("summaries.json", schema), ("runs.json", schema),
                          ("one.bmf.json", BMF_SCHEMA), ("two.bmf.json", BMF_SCHEMA)]:
        document = json.loads((golden / name).read_text())
        jsonschema.Draft7Validator(against).validate(document)
        checked += 1
    # The schema names every member the export writes, and nothing else.
    for name, definition in [("summaries.json", "summary"), ("runs.json", "run")]:
        document = json.loads((golden / name).read_text())
        member = "summaries" if definition == "summary" else "runs"
        described = set(schema["definitions"][definition]["required"]) | set(
            schema["definitions"]["result"]["required"])
        for row in document[member]:
            if set(row) != described:
                sys.exit(f"{name}: members {sorted(set(row) ^ described)} differ from the schema's")
    if checked != 4:
        sys.exit("not every file was checked")


if __name__ == "__main__":
    main()
