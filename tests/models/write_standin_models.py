#!/usr/bin/python3
"""Writes the face models a local build installs from its service stand-in,
and the model catalogue that build checks them against.

The stand-in serves one file per model id: the contract-exact models the
tests generate (generate_test_models.py) for the detector, the landmarker and
the expression classifier, and the real eye-state model from the test data.
They decide nothing real about a photo; they let a local build install its
models and run a cull end to end.

The catalogue is written from the very files written here (their sizes and
SHA-256 digests), so it always matches what the stand-in serves, whatever
bytes this machine's onnx and numpy produce.

Usage: write_standin_models.py EYE_STATE_MODEL OUTPUT_DIR CATALOGUE_CPP

OUTPUT_DIR receives the four model files under their installed names and
"models.json" (id, localFilename, sha256, bytes per model, in catalogue
order), which the stand-in reads; CATALOGUE_CPP the catalogue's source.
"""
import hashlib
import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate_test_models  # noqa: E402

# Catalogue order: id, installed file name, the generated model served for it
# (None: the real eye-state model).
STANDIN_MODELS = [
    ("centerface", "centerface.onnx", "detector.onnx"),
    ("face_landmarker", "face_landmark_with_attention.onnx", "landmarker.onnx"),
    ("eye_state", "open_closed_eye.onnx", None),
    ("expression", "expression.onnx", "expression_chosen.onnx"),
]


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def catalogue_source(entries):
    lines = [
        "// Written by tests/models/write_standin_models.py for a local build: the",
        "// stand-in face models its service stand-in serves. Do not edit.",
        '#include "imaging/model_install/catalogue.hpp"',
        "",
        "#include <array>",
        "",
        "namespace imaging::model_install {",
        "",
        "std::span<const ModelPin> standin_model_catalogue() {",
        "  static const std::array<ModelPin, %d> pins = {{" % len(entries),
    ]
    for entry in entries:
        lines.append('      {"%s", "%s", "%s", %d},' % (entry["id"], entry["localFilename"], entry["sha256"],
                                                         entry["bytes"]))
    lines += ["  }};", "  return pins;", "}", "", "}  // namespace imaging::model_install", ""]
    return "\n".join(lines).encode()


def main(eye_state_model, out, catalogue_cpp):
    entries = []
    with tempfile.TemporaryDirectory() as generated:
        generate_test_models.main(generated)
        for model_id, local_filename, source in STANDIN_MODELS:
            data = read_bytes(eye_state_model if source is None else os.path.join(generated, source))
            write(os.path.join(out, local_filename), data)
            entries.append({"id": model_id, "localFilename": local_filename,
                            "sha256": hashlib.sha256(data).hexdigest(), "bytes": len(data)})
    write(os.path.join(out, "models.json"), (json.dumps(entries, indent=2) + "\n").encode())
    write(catalogue_cpp, catalogue_source(entries))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
