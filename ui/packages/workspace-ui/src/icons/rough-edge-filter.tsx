// The roughened, grainy edge every icon is drawn through: defined once at
// the root of the application and referred to by id.
export const TESSEL_FILTER_ID = "ps-tessel";

export function RoughEdgeFilterDefs() {
  return (
    <svg width={0} height={0} focusable="false" aria-hidden="true" style={{ position: "absolute", width: 0, height: 0, overflow: "hidden" }}>
      <defs>
        <filter id={TESSEL_FILTER_ID} x="-5%" y="-5%" width="110%" height="110%">
          <feTurbulence type="fractalNoise" baseFrequency="0.5" numOctaves={3} seed={2} result="warpNoise" />
          <feGaussianBlur in="warpNoise" stdDeviation="0.4" result="softWarp" />
          <feDisplacementMap in="SourceGraphic" in2="softWarp" scale={2} xChannelSelector="R" yChannelSelector="G" result="displaced" />
          <feTurbulence type="fractalNoise" baseFrequency="0.9" numOctaves={2} seed={9} result="grainNoise" />
          <feColorMatrix
            in="grainNoise"
            type="matrix"
            values="0 0 0 0 0  0 0 0 0 0  0 0 0 0 0  1.9 0 0 0 -0.25"
            result="grain"
          />
          <feComposite in="displaced" in2="grain" operator="in" />
        </filter>
      </defs>
    </svg>
  );
}
