// The orders table, rendered through a virtual window so thousands of orders
// filter and scroll without rendering every row. The rows the window leaves
// out are stood in for by empty spacer rows, so the table keeps its native
// layout and semantics. One row holds the keyboard position (see
// useKeyboardRows).
import Box from "@mui/material/Box";
import Table from "@mui/material/Table";
import TableBody from "@mui/material/TableBody";
import { ScrollRegion } from "@lumenfold/workspace-ui";
import { useVirtualizer, type VirtualItem } from "@tanstack/react-virtual";
import { useRef, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

import { useKeyboardRows } from "../../components/keyboard-rows";
import type { OrderMoneyMetrics } from "./order-metrics";
import type { Order } from "./order-record";
import { ORDER_TABLE_HEADER_HEIGHT, OrderRow, OrderTableColumns, OrderTableHead } from "./order-row";

const ROW_HEIGHT = 72;
/** The table is never narrower: below this the region scrolls sideways. */
export const ORDER_TABLE_MIN_WIDTH = 760;

export interface OrderTableProps {
  rows: readonly Order[];
  metrics: ReadonlyMap<string, OrderMoneyMetrics>;
  /** School names by engagement id. */
  schoolNames: ReadonlyMap<string, string>;
  regionLabel: string;
  caption: string;
  onOpen: (orderId: string) => void;
  onRefund: (orderId: string) => void;
}

function Spacer({ height }: { height: number }) {
  if (height <= 0) return null;
  return (
    <tr aria-hidden style={{ height }}>
      <td colSpan={6} style={{ padding: 0, border: 0 }} />
    </tr>
  );
}

/** The rendered rows with a spacer before each gap the window leaves, and one after the last. */
function withSpacers(items: readonly VirtualItem[], listStart: number, listEnd: number, row: (item: VirtualItem) => ReactNode): ReactNode[] {
  const out: ReactNode[] = [];
  let drawnTo = listStart;
  for (const item of items) {
    out.push(<Spacer key={`gap-${item.index}`} height={item.start - drawnTo} />);
    out.push(row(item));
    drawnTo = item.end;
  }
  out.push(<Spacer key="tail" height={listEnd - drawnTo} />);
  return out;
}

export function OrderTable({ rows, metrics, schoolNames, regionLabel, caption, onOpen, onRefund }: OrderTableProps) {
  const { t, i18n } = useTranslation();
  const scroller = useRef<HTMLDivElement>(null);
  const { active, setPosition, rangeExtractor, keyDownFor } = useKeyboardRows({
    count: rows.length,
    scroller,
    rowHeight: ROW_HEIGHT,
    headerHeight: ORDER_TABLE_HEADER_HEIGHT,
    rowElement: "tr",
  });
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_HEIGHT,
    getItemKey: (index) => rows[index]!.id,
    overscan: 4,
    // The rows start below the sticky header, which also covers the top of the view.
    scrollMargin: ORDER_TABLE_HEADER_HEIGHT,
    scrollPaddingStart: ORDER_TABLE_HEADER_HEIGHT,
    rangeExtractor,
  });
  const onKeyDown = keyDownFor(virtualizer);

  const listStart = ORDER_TABLE_HEADER_HEIGHT;
  const listEnd = virtualizer.getTotalSize() + ORDER_TABLE_HEADER_HEIGHT;
  return (
    <ScrollRegion label={regionLabel} variant="outlined" data-testid="orders-table">
      <Box
        ref={scroller}
        onKeyDown={onKeyDown}
        sx={{ minWidth: ORDER_TABLE_MIN_WIDTH, maxHeight: "max(320px, calc(100vh - 220px))", overflowY: "auto" }}
      >
        <Table stickyHeader size="small" aria-label={caption} aria-rowcount={rows.length + 1} sx={{ tableLayout: "fixed" }}>
          <OrderTableColumns />
          <OrderTableHead />
          <TableBody>
            {withSpacers(virtualizer.getVirtualItems(), listStart, listEnd, (item) => {
              const order = rows[item.index]!;
              return (
                <OrderRow
                  key={order.id}
                  metrics={metrics.get(order.id)!}
                  schoolName={schoolNames.get(order.engagementId)}
                  index={item.index}
                  active={item.index === active}
                  t={t}
                  locale={i18n.language}
                  onOpen={onOpen}
                  onRefund={onRefund}
                  rowRef={virtualizer.measureElement}
                  onFocus={setPosition}
                />
              );
            })}
          </TableBody>
        </Table>
      </Box>
    </ScrollRegion>
  );
}
