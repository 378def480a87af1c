#!/usr/bin/env python3
"""Checks JSON documents against a JSON Schema (draft 7): validate_json.py SCHEMA FILE...

Exit status 0 when every file is one valid JSON document, 1 otherwise (each
fault is printed with the file and the path inside it).
"""
import json
import sys

import jsonschema


def main(argv):
    with open(argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft7Validator.check_schema(schema)
    validator = jsonschema.Draft7Validator(schema)
    faults = 0
    for path in argv[2:]:
        try:
            with open(path, encoding="utf-8") as f:
                document = json.load(f)
        except (ValueError, UnicodeDecodeError) as error:
            print(f"{path}: not JSON: {error}")
            faults += 1
            continue
        for error in validator.iter_errors(document):
            print(f"{path}: {'/'.join(str(p) for p in error.absolute_path)}: {error.message}")
            faults += 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
