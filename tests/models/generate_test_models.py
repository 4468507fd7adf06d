#!/usr/bin/python3
"""Writes the small ONNX models the tests run through the real runtime.

Each model meets (or, for the contract breakers, deliberately misses) the
input and output contract of one face model, and computes something simple
and known from its input, so a test can choose what the model answers:

  detector.onnx      heatmap = 4x4 mean of red / 255, scale = 4x4 mean of
                     green / 64 (both channels), offset = 4x4 mean of blue /
                     255 (both channels), landmarks channel k = 0.1 k
  landmarker.onnx    the seven named outputs; the eye contours' lids open
                     with the mean brightness of the input, the rest fixed
  expression_*.onnx  fixed logits, valence and arousal
  eye_*.onnx         eye-state outputs that break the contract

Usage: generate_test_models.py OUTPUT_DIR
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = [helper.make_opsetid("", 13)]


def save(model_graph, path):
    model = helper.make_model(model_graph, opset_imports=OPSET, producer_name="lumenfold-tests")
    model.ir_version = 8
    onnx.checker.check_model(model)
    tmp = path + ".tmp"
    onnx.save(model, tmp)
    os.replace(tmp, path)


def const(name, array):
    return numpy_helper.from_array(np.asarray(array, dtype=np.float32), name)


def i64(name, values):
    return numpy_helper.from_array(np.asarray(values, dtype=np.int64), name)


def image_input(name, height, width):
    return helper.make_tensor_value_info(name, TensorProto.FLOAT, [1, 3, height, width])


def output(name, shape):
    return helper.make_tensor_value_info(name, TensorProto.FLOAT, shape)


# ---------------------------------------------------------------- detector

def detector(path, heatmap_rank=4):
    nodes, inits = [], [i64("axis1", [1])]
    for c, name in enumerate("rgb"):
        inits += [i64(f"s{c}", [c]), i64(f"e{c}", [c + 1])]
        nodes.append(helper.make_node("Slice", ["input.1", f"s{c}", f"e{c}", "axis1"], [name]))
        nodes.append(helper.make_node("AveragePool", [name], [name + "4"], kernel_shape=[4, 4], strides=[4, 4]))
    inits += [const("inv255", 1.0 / 255.0), const("inv64", 1.0 / 64.0), const("zero", 0.0),
              const("lm", (0.1 * np.arange(10)).reshape(1, 10, 1, 1))]
    nodes += [
        helper.make_node("Mul", ["r4", "inv255"], ["heat4"]),
        helper.make_node("Mul", ["g4", "inv64"], ["scale1"]),
        helper.make_node("Concat", ["scale1", "scale1"], ["scale"], axis=1),
        helper.make_node("Mul", ["b4", "inv255"], ["offset1"]),
        helper.make_node("Concat", ["offset1", "offset1"], ["offset"], axis=1),
        helper.make_node("Mul", ["heat4", "zero"], ["heat0"]),
        helper.make_node("Add", ["heat0", "lm"], ["landmarks"]),
    ]
    if heatmap_rank == 4:
        nodes.append(helper.make_node("Identity", ["heat4"], ["heatmap"]))
        heat_shape = [1, 1, "h", "w"]
    else:
        inits.append(i64("axis0", [0]))
        nodes.append(helper.make_node("Squeeze", ["heat4", "axis0"], ["heatmap"]))
        heat_shape = [1, "h", "w"]
    graph = helper.make_graph(
        nodes, "detector", [image_input("input.1", "H", "W")],
        [output("heatmap", heat_shape), output("scale", [1, 2, "h", "w"]), output("offset", [1, 2, "h", "w"]),
         output("landmarks", [1, 10, "h", "w"])], inits)
    save(graph, path)


# -------------------------------------------------------------- landmarker

LEFT_EYE = [33, 7, 163, 144, 145, 153, 154, 155, 133, 246, 161, 160, 159, 158, 157, 173, 130, 25, 110, 24, 23, 22,
            26, 112, 243, 247, 30, 29, 27, 28, 56, 190, 226, 31, 228, 229, 230, 231, 232, 233, 244, 113, 225, 224,
            223, 222, 221, 189, 35, 124, 46, 53, 52, 65, 143, 111, 117, 118, 119, 120, 121, 128, 245, 156, 70, 63,
            105, 66, 107, 55, 193]


def eye_contour(p0_x, p3_x, y):
    """71 (x, y) points: the six ratio points at table positions 0, 11, 13,
    8, 5, 3, the rest at the eye's centre. Returns (fixed, per-brightness)."""
    base = np.zeros((71, 2), dtype=np.float32)
    slope = np.zeros((71, 2), dtype=np.float32)
    base[:] = ((p0_x + p3_x) / 2, y)
    third = (p3_x - p0_x) / 3
    base[0] = (p0_x, y)
    base[8] = (p3_x, y)
    # Upper lid at y - a, lower lid at y + a, with a = 5 + 3 * brightness:
    # the ratio (4a) / (2 * 40) runs from 0.1 (black) to 0.4 (white).
    for index, x, sign in ((11, p0_x + third, -1), (13, p0_x + 2 * third, -1), (5, p0_x + 2 * third, 1),
                           (3, p0_x + third, 1)):
        base[index] = (x, y + sign * 5)
        slope[index] = (0, sign * 3)
    return base.reshape(-1), slope.reshape(-1)


def landmarker(path, lips_name="output_lips", lips_count=160):
    mesh = np.zeros((468, 3), dtype=np.float32)
    for i in range(468):
        mesh[i] = (i % 192, (i * 7) % 192, 0.01 * i)
    mesh[1] = (96, 96, 0)  # in none of the refinement tables
    left_base, left_slope = eye_contour(60, 100, 80)
    right_base, right_slope = eye_contour(150, 110, 80)
    iris_left = np.array([(80 + i, 78, 0) for i in range(5)], dtype=np.float32)[:, :2].reshape(-1)
    iris_right = np.array([(130 + i, 78, 0) for i in range(5)], dtype=np.float32)[:, :2].reshape(-1)
    lips = np.array([(90 + (i % 20), 150 + i // 20) for i in range(80)], dtype=np.float32).reshape(-1)[:lips_count]
    fixed = {
        "conv_faceflag": np.array([2.0], dtype=np.float32),
        "output_mesh_identity": mesh.reshape(-1),
        "output_left_iris": iris_left,
        "output_right_iris": iris_right,
        lips_name: lips,
    }
    inits = [const("zero", 0.0)]
    nodes = [helper.make_node("ReduceMean", ["input_1"], ["brightness4"], keepdims=1),
             helper.make_node("Flatten", ["brightness4"], ["brightness"], axis=0),  # [1, 1]
             helper.make_node("Mul", ["brightness", "zero"], ["nothing"])]
    outputs = []
    for name, values in fixed.items():
        inits.append(const(name + "_value", values.reshape(1, -1)))
        nodes.append(helper.make_node("Add", ["nothing", name + "_value"], [name]))
        outputs.append(output(name, [1, values.size]))
    for name, base, slope in (("output_left_eye", left_base, left_slope),
                              ("output_right_eye", right_base, right_slope)):
        inits += [const(name + "_base", base.reshape(1, -1)), const(name + "_slope", slope.reshape(1, -1))]
        nodes += [helper.make_node("Mul", ["brightness", name + "_slope"], [name + "_moved"]),
                  helper.make_node("Add", [name + "_moved", name + "_base"], [name])]
        outputs.append(output(name, [1, base.size]))
    graph = helper.make_graph(nodes, "landmarker", [image_input("input_1", 192, 192)], outputs, inits)
    save(graph, path)


# ------------------------------------------------------ fixed-answer models

def fixed_answer(path, input_side, values, input_name="input"):
    """A model whose output 0 is `values` (shape [1, len]) whatever its input."""
    values = np.asarray(values, dtype=np.float32).reshape(1, -1)
    graph = helper.make_graph(
        [helper.make_node("ReduceMean", [input_name], ["mean4"], keepdims=1),
         helper.make_node("Flatten", ["mean4"], ["mean"], axis=0),
         helper.make_node("Mul", ["mean", "zero"], ["nothing"]),
         helper.make_node("Add", ["nothing", "answer_value"], ["answer"])],
        "fixed", [image_input(input_name, input_side, input_side)], [output("answer", list(values.shape))],
        [const("zero", 0.0), const("answer_value", values)])
    save(graph, path)


def main(out):
    os.makedirs(out, exist_ok=True)
    detector(os.path.join(out, "detector.onnx"))
    detector(os.path.join(out, "detector_rank3_heatmap.onnx"), heatmap_rank=3)
    landmarker(os.path.join(out, "landmarker.onnx"))
    landmarker(os.path.join(out, "landmarker_lips_renamed.onnx"), lips_name="output_lip")
    landmarker(os.path.join(out, "landmarker_lips_159.onnx"), lips_count=159)
    nan, inf = float("nan"), float("inf")
    fixed_answer(os.path.join(out, "expression_chosen.onnx"), 224, [0, 1, 2, 3, 4, 5, 6, 7, 0.5, -0.25])
    fixed_answer(os.path.join(out, "expression_equal.onnx"), 224, [0] * 8 + [0.3, 0.7])
    fixed_answer(os.path.join(out, "expression_nan_logit.onnx"), 224, [0, 1, nan, 3, 4, 5, 6, 7, 0, 0])
    fixed_answer(os.path.join(out, "expression_valence_inf.onnx"), 224, [1, 1, 1, 1, 1, 1, 1, 1, inf, 0.25])
    fixed_answer(os.path.join(out, "expression_nine.onnx"), 224, [0] * 9)
    fixed_answer(os.path.join(out, "eye_short.onnx"), 32, [0.5], input_name="input.1")
    fixed_answer(os.path.join(out, "eye_inf.onnx"), 32, [0.0, inf], input_name="input.1")
    rng = np.random.default_rng(7)
    with open(os.path.join(out, "random_bytes.onnx"), "wb") as f:
        f.write(rng.integers(0, 256, 4096, dtype=np.uint8).tobytes())


if __name__ == "__main__":
    main(sys.argv[1])
