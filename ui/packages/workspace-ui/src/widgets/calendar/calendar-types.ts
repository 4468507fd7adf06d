// The calendar widget's props and handle, shared by the lazy frame and the
// widget itself so the frame's props stay checked without loading it.
import type { ReactNode, Ref } from "react";

export interface CalendarRange {
  /** UTC text. */
  start: string;
  end: string;
}

export interface CalendarEvent extends CalendarRange {
  id: string;
  title?: string;
  extendedProps?: Record<string, unknown>;
  [key: string]: unknown;
}

export interface CalendarHandle {
  goToDate: (date: Date | string) => void;
}

export interface CalendarImplProps {
  events?: readonly CalendarEvent[];
  backgroundEvents?: readonly CalendarEvent[];
  advisoryEvents?: readonly CalendarEvent[];
  view?: string;
  showAllDaySlot?: boolean;
  initialDate?: Date | string;
  selectable?: boolean;
  editable?: boolean;
  timezone?: string;
  preventOverlap?: boolean;
  readOnly?: boolean;
  onEventCreate?: (range: CalendarRange) => void;
  onEventChange?: (id: string, range: CalendarRange) => void;
  onEventClick?: (id: string, extendedProps: Record<string, unknown>) => void;
  onVisibleRangeChange?: (range: CalendarRange) => void;
  onEventToggleAction?: (id: string) => void;
  toggleActionLabel?: string;
  height?: number | string;
  locale?: string;
  ref?: Ref<CalendarHandle>;
}

export interface CalendarViewProps extends CalendarImplProps {
  /** Shown while the widget loads, in place of the skeleton. */
  fallback?: ReactNode;
  /** The skeleton's accessible name while the widget loads. */
  loadingLabel?: string;
}
