// The product's camera mark, still or with a turning shutter.
import { useId } from "react";

export interface CameraLogoProps {
  size?: number;
  variant?: "static" | "spin";
  framed?: boolean;
  title?: string;
  className?: string;
}

const C = {
  frame: "#3A3A3D",
  bodyTop: "#F4E9CC",
  bodyShadow: "#E0D5B5",
  grip: "#9C6A47",
  gripShadow: "#7E5234",
  dialTop: "#C9A26A",
  dialShadow: "#8B6A3E",
  lensRing: "#3A3A3D",
  lightLensRing: "#E8E2D2",
  glass: "#0E0E10",
  innerRing: "#2A2A2C",
  flash: "#D43A3A",
} as const;
const LENS = { x: 72.39, y: 88.31 } as const;

function Shutter({ spinClass }: { spinClass: string }) {
  const petals = [C.bodyTop, C.dialTop, C.bodyTop, C.dialTop];
  return (
    <g transform={`rotate(15 ${LENS.x} ${LENS.y})`}>
      <g className={spinClass}>
        {petals.map((fill, i) => (
          <path
            key={i}
            transform={`rotate(${i * 90} ${LENS.x} ${LENS.y})`}
            d={`M ${LENS.x} ${LENS.y} L ${LENS.x + 16} ${LENS.y - 6} A 17 17 0 0 1 ${LENS.x + 6} ${LENS.y + 16} Z`}
            fill={fill}
          />
        ))}
      </g>
    </g>
  );
}

function Mark({ spinClass }: { spinClass?: string }) {
  return (
    <g>
      <rect x={6} y={44} width={112} height={76} rx={12} fill={C.bodyShadow} />
      <rect x={6} y={40} width={112} height={70} rx={12} fill={C.bodyTop} />
      <rect x={6} y={52} width={22} height={64} rx={8} fill={C.gripShadow} />
      <rect x={6} y={50} width={20} height={60} rx={8} fill={C.grip} />
      <rect x={22} y={26} width={26} height={16} rx={4} fill={C.dialShadow} />
      <rect x={22} y={24} width={26} height={12} rx={4} fill={C.dialTop} />
      <rect x={60} y={28} width={30} height={14} rx={3} fill={C.glass} />
      <circle cx={LENS.x} cy={LENS.y} r={32.79} fill={C.lensRing} />
      <circle cx={LENS.x} cy={LENS.y} r={28.47} fill={C.lightLensRing} />
      <circle cx={LENS.x} cy={LENS.y} r={26.16} fill={C.lensRing} />
      <circle cx={LENS.x} cy={LENS.y} r={22} fill={C.innerRing} />
      <circle cx={LENS.x} cy={LENS.y} r={18} fill={C.glass} />
      {spinClass !== undefined && <Shutter spinClass={spinClass} />}
      <ellipse cx={LENS.x - 7} cy={LENS.y - 8} rx={6} ry={4} fill="rgba(255,255,255,0.18)" />
      <circle cx={105} cy={50} r={3} fill={C.flash} />
    </g>
  );
}

export function CameraLogo({ size = 96, variant = "static", framed = true, title, className }: CameraLogoProps) {
  const uid = `camera-logo-${useId().replace(/[^a-zA-Z0-9_-]/g, "")}`;
  const spinClass = `${uid}-spin`;
  const spinning = variant === "spin";
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 128 128"
      className={[uid, className].filter(Boolean).join(" ")}
      role={title === undefined ? undefined : "img"}
      aria-label={title}
      aria-hidden={title === undefined ? true : undefined}
      focusable="false"
    >
      {spinning && (
        <style>{`.${spinClass}{transform-box:view-box;transform-origin:${LENS.x}px ${LENS.y}px;animation:${uid}-turn 2.4s linear infinite}@keyframes ${uid}-turn{to{transform:rotate(360deg)}}@media (prefers-reduced-motion: reduce){.${spinClass}{animation:none}}`}</style>
      )}
      {framed ? (
        <>
          <rect width={128} height={128} rx={28} fill={C.frame} />
          <g transform="translate(10 14) scale(0.84)">
            <Mark spinClass={spinning ? spinClass : undefined} />
          </g>
        </>
      ) : (
        <Mark spinClass={spinning ? spinClass : undefined} />
      )}
    </svg>
  );
}

/** The spinning mark on its own, unframed. */
export function SpinningCameraLogo(props: Omit<CameraLogoProps, "variant">) {
  return <CameraLogo framed={false} {...props} variant="spin" />;
}
