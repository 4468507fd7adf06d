// The select of a price rule's kind, its label for screen readers only.
import { FormSelect } from "@lumenfold/workspace-ui";
import { useId } from "react";

export interface RuleOption<K extends string> {
  kind: K;
  label: string;
}

export function PriceRuleSelect<K extends string>({
  label,
  value,
  options,
  width,
  onChoose,
}: {
  label: string;
  value: K;
  options: ReadonlyArray<RuleOption<K>>;
  width: number | string;
  onChoose(kind: K): void;
}) {
  const id = useId();
  return (
    <FormSelect<K>
      id={id}
      native
      labelHidden
      label={label}
      value={value}
      onChange={(event) => onChoose(event.target.value as K)}
      // A native select is named by its label only through the label's id.
      inputProps={{ "aria-labelledby": `${id}-label` }}
      sx={{ width, textAlign: "left", "& select": { textOverflow: "clip" } }}
    >
      {options.map((option) => (
        <option key={option.kind} value={option.kind}>
          {option.label}
        </option>
      ))}
    </FormSelect>
  );
}
