#!/usr/bin/python3
"""Writes compute-realistic stand-ins of the three face models that are not
available here, for the benchmarks (cached outside the clone, never
committed). Their weights are random; their answers are steered by the
input the way the test models are, so a benchmark photo gives a known number
of faces and a known share of eyes for the eye network:

  bench_detector.onnx     MobileNetV2 trunk to stride 32 with a lite feature
                          pyramid back to stride 4 (~1.8 M parameters); the
                          heatmap, scale and offset follow the test detector's
                          red / green / blue rule, nudged by the heads.
  bench_landmarker.onnx   a 192-px CNN (~1.2 M parameters) with the seven named
                          heads; the eye lids open with the input's brightness.
  bench_expression.onnx   an EfficientNet-B0-class net (~4 M parameters,
                          ~0.4 G multiply-adds at 224 px) with 10 outputs.

Usage: generate_bench_models.py OUTPUT_DIR
"""
import os
import sys

import numpy as np
from onnx import TensorProto, helper, numpy_helper

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate_test_models as tm  # noqa: E402

rng = np.random.default_rng(2024)


class Net:
    def __init__(self, prefix):
        self.nodes, self.inits, self.n, self.prefix, self.params = [], [], 0, prefix, 0

    def name(self, hint):
        self.n += 1
        return f"{self.prefix}_{hint}_{self.n}"

    def weight(self, shape, scale):
        w = (rng.standard_normal(shape) * scale).astype(np.float32)
        name = self.name("w")
        self.inits.append(numpy_helper.from_array(w, name))
        self.params += w.size
        return name

    def const(self, array):
        name = self.name("c")
        self.inits.append(numpy_helper.from_array(np.asarray(array, dtype=np.float32), name))
        return name

    def op(self, op_type, inputs, **attrs):
        out = self.name(op_type.lower())
        self.nodes.append(helper.make_node(op_type, inputs, [out], **attrs))
        return out

    def conv(self, x, cin, cout, k=1, stride=1, groups=1, relu=True):
        fan_in = cin // groups * k * k
        w = self.weight((cout, cin // groups, k, k), (2.0 / fan_in) ** 0.5)
        b = self.const(np.zeros(cout))
        self.params += cout
        y = self.op("Conv", [x, w, b], kernel_shape=[k, k], strides=[stride, stride],
                    pads=[k // 2] * 4, group=groups)
        return self.op("Relu", [y]) if relu else y

    def inverted_residual(self, x, cin, cout, expand, stride, k=3):
        hidden = cin * expand
        y = self.conv(x, cin, hidden) if expand != 1 else x
        y = self.conv(y, hidden, hidden, k=k, stride=stride, groups=hidden)
        y = self.conv(y, hidden, cout, relu=False)
        return self.op("Add", [x, y]) if stride == 1 and cin == cout else y


def stages(net, x, cin, settings):
    """settings: (expand, channels, repeats, stride, kernel); returns the
    output after each stage."""
    outs = []
    for t, c, n, s, k in settings:
        for i in range(n):
            x = net.inverted_residual(x, cin, c, t, s if i == 0 else 1, k)
            cin = c
        outs.append((x, c))
    return outs


def detector(path):
    net = Net("det")
    x = net.conv("input.1", 3, 32, k=3, stride=2)
    outs = stages(net, x, 32, [(1, 16, 1, 1, 3), (6, 24, 2, 2, 3), (6, 32, 3, 2, 3), (6, 64, 4, 2, 3),
                                (6, 96, 3, 1, 3), (6, 160, 3, 2, 3), (6, 320, 1, 1, 3)])
    c4, c8, c16, c32 = outs[1], outs[2], outs[4], outs[6]  # strides 4, 8, 16, 32
    scales = net.const([1, 1, 2, 2])
    empty = net.const([])
    top = net.conv(c32[0], c32[1], 24)
    for feature, channels in (c16, c8, c4):
        up = net.op("Resize", [top, empty, scales], mode="nearest")
        top = net.op("Add", [net.conv(feature, channels, 24), up])
    head = net.conv(top, 24, 24, k=3)
    raw = net.conv(head, 24, 15, relu=False)  # 1 + 2 + 2 + 10 channels, stride 4
    small = net.op("Tanh", [raw])
    # The known part of the answer, computed as the test detector does.
    nodes, inits = [], [tm.i64("axis1", [1])]
    for c, name in enumerate("rgb"):
        inits += [tm.i64(f"s{c}", [c]), tm.i64(f"e{c}", [c + 1])]
        nodes.append(helper.make_node("Slice", ["input.1", f"s{c}", f"e{c}", "axis1"], [name]))
        nodes.append(helper.make_node("AveragePool", [name], [name + "4"], kernel_shape=[4, 4], strides=[4, 4]))
    inits += [tm.const("inv255", 1.0 / 255.0), tm.const("inv64", 1.0 / 64.0), tm.const("nudge", 1e-4)]
    for i, (start, end) in enumerate(((0, 1), (1, 3), (3, 5), (5, 15))):
        inits += [tm.i64(f"hs{i}", [start]), tm.i64(f"he{i}", [end])]
        nodes.append(helper.make_node("Slice", [small, f"hs{i}", f"he{i}", "axis1"], [f"head{i}"]))
        nodes.append(helper.make_node("Mul", [f"head{i}", "nudge"], [f"nudged{i}"]))
    nodes += [
        helper.make_node("Mul", ["r4", "inv255"], ["heat_known"]),
        helper.make_node("Add", ["heat_known", "nudged0"], ["heatmap"]),
        helper.make_node("Mul", ["g4", "inv64"], ["scale_known"]),
        helper.make_node("Add", ["scale_known", "nudged1"], ["scale"]),
        helper.make_node("Mul", ["b4", "inv255"], ["offset_known"]),
        helper.make_node("Add", ["offset_known", "nudged2"], ["offset"]),
        helper.make_node("Identity", ["nudged3"], ["landmarks"]),
    ]
    graph = helper.make_graph(
        net.nodes + nodes, "bench_detector", [tm.image_input("input.1", "H", "W")],
        [tm.output("heatmap", [1, 1, "h", "w"]), tm.output("scale", [1, 2, "h", "w"]),
         tm.output("offset", [1, 2, "h", "w"]), tm.output("landmarks", [1, 10, "h", "w"])],
        net.inits + inits)
    tm.save(graph, path)
    return net.params


def landmarker(path):
    net = Net("lm")
    x = net.conv("input_1", 3, 32, k=3, stride=2)  # 96
    for cin, cout in ((32, 64), (64, 96), (96, 128), (128, 192), (192, 256)):  # 48, 24, 12, 6, 3
        x = net.conv(x, cin, cin, k=3, groups=cin)
        x = net.conv(x, cin, cout)
        x = net.conv(x, cout, cout, k=3, stride=2, groups=cout)
    x = net.conv(x, 256, 256)
    x = net.conv(x, 256, 256, k=3, groups=256)
    x = net.conv(x, 256, 384)
    x = net.conv(x, 384, 384)
    x = net.conv(x, 384, 384)
    # Bounded features, so the random heads only nudge the steered answer.
    pooled = net.op("Tanh", [net.op("Flatten", [net.op("GlobalAveragePool", [x])], axis=1)])  # [1, 384]
    brightness = net.op("Flatten", [net.op("ReduceMean", ["input_1"], keepdims=1)], axis=0)
    nudge = net.const(1e-3)
    left_base, left_slope = tm.eye_contour(60, 100, 80)
    right_base, right_slope = tm.eye_contour(150, 110, 80)
    mesh = np.array([(i % 192, (i * 7) % 192, 0.01 * i) for i in range(468)], dtype=np.float32).reshape(-1)
    heads = [("conv_faceflag", np.array([2.0]), None), ("output_mesh_identity", mesh, None),
             ("output_left_eye", left_base, left_slope), ("output_right_eye", right_base, right_slope),
             ("output_left_iris", np.full(10, 80.0), None), ("output_right_iris", np.full(10, 120.0), None),
             ("output_lips", np.full(160, 140.0), None)]
    outputs = []
    for name, base, slope in heads:
        w = net.weight((384, base.size), (1.0 / 384) ** 0.5)
        learned = net.op("Mul", [net.op("MatMul", [pooled, w]), nudge])
        value = net.op("Add", [learned, net.const(base.reshape(1, -1))])
        if slope is not None:
            value = net.op("Add", [value, net.op("Mul", [brightness, net.const(slope.reshape(1, -1))])])
        net.nodes.append(helper.make_node("Identity", [value], [name]))
        outputs.append(tm.output(name, [1, base.size]))
    graph = helper.make_graph(net.nodes, "bench_landmarker", [tm.image_input("input_1", 192, 192)], outputs,
                              net.inits)
    tm.save(graph, path)
    return net.params


def expression(path):
    net = Net("expr")
    x = net.conv("input", 3, 32, k=3, stride=2)
    outs = stages(net, x, 32, [(1, 16, 1, 1, 3), (6, 24, 2, 2, 3), (6, 40, 2, 2, 5), (6, 80, 3, 2, 3),
                                (6, 112, 3, 1, 5), (6, 192, 4, 2, 5), (6, 320, 1, 1, 3)])
    x = net.conv(outs[-1][0], 320, 1280)
    pooled = net.op("Flatten", [net.op("GlobalAveragePool", [x])], axis=1)
    hidden = net.op("Relu", [net.op("MatMul", [pooled, net.weight((1280, 512), (2.0 / 1280) ** 0.5)])])
    w = net.weight((512, 10), (1.0 / 512) ** 0.5)
    logits = net.op("Add", [net.op("MatMul", [hidden, w]), net.const(np.zeros((1, 10)))])
    net.nodes.append(helper.make_node("Identity", [logits], ["logits"]))
    graph = helper.make_graph(net.nodes, "bench_expression", [tm.image_input("input", 224, 224)],
                              [tm.output("logits", [1, 10])], net.inits)
    tm.save(graph, path)
    return net.params


def main(out):
    os.makedirs(out, exist_ok=True)
    for name, make in (("bench_detector.onnx", detector), ("bench_landmarker.onnx", landmarker),
                       ("bench_expression.onnx", expression)):
        params = make(os.path.join(out, name))
        print(f"{name}: {params / 1e6:.2f} M parameters")


if __name__ == "__main__":
    main(sys.argv[1])
