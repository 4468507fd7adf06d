// The refund dialog: explains where the money comes from, takes the type,
// amount, reason and a private note, and sends one refund request whose id
// lets the service recognise a request sent again.
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import DialogContent from "@mui/material/DialogContent";
import FormControl from "@mui/material/FormControl";
import FormControlLabel from "@mui/material/FormControlLabel";
import FormLabel from "@mui/material/FormLabel";
import MenuItem from "@mui/material/MenuItem";
import Radio from "@mui/material/Radio";
import RadioGroup from "@mui/material/RadioGroup";
import Typography from "@mui/material/Typography";
import { createLogger } from "@lumenfold/workspace-core";
import { AppDialog, DialogActionsRow, DialogForm, FormSelect, FormTextField, MoneyField, useToast } from "@lumenfold/workspace-ui";
import { useEffect, useRef, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";

import { useAnalytics } from "../analytics/analytics";
import { useErrorReference } from "../logging/use-error-reference";
import { moneyText } from "./money-text";
import type { Order } from "./order-record";
import {
  canSubmitRefund,
  identityAfterFailure,
  identityForSubmit,
  isRefundRejection,
  refundErrorCode,
  refundErrorKey,
  refundFigures,
  refundSignature,
  type RefundFigures,
  type RequestIdentity,
} from "./refund-form";
import { REFUND_REASONS, type RefundReason } from "./refund-record";
import { NOTE_MAX_LENGTH, refundRequestBody, type RefundType } from "./refund-request";
import { useRefundOrder } from "./use-refund-order";

const log = createLogger("orders/refund");

export interface RefundOrderDialogProps {
  order: Order;
  open: boolean;
  onClose: () => void;
  /** Called once the closing dialog has left the screen. */
  onExited?: () => void;
}

const isReason = (value: string): value is RefundReason => (REFUND_REASONS as readonly string[]).includes(value);

/** Sends "order_refund_dialog_opened" the first time the dialog is open, as soon as analytics is running. */
function useOpenedOnce(orderId: string, open: boolean) {
  const { capture, client } = useAnalytics();
  const sent = useRef(false);
  useEffect(() => {
    if (sent.current || !open || client === null) return;
    sent.current = true;
    capture("order_refund_dialog_opened", { orderId });
  }, [capture, client, open, orderId]);
}

function RefundAlert({ figures, type, locale }: { figures: RefundFigures; type: RefundType; locale: string }) {
  const { t } = useTranslation();
  const amount = moneyText(figures.labTotalCents, locale);
  if (figures.blocked) return <Alert severity="error">{t("orders.refund.labCostNotRecorded")}</Alert>;
  if (figures.shipped) return <Alert severity="error">{t("orders.refund.labShippedWarning", { amount })}</Alert>;
  if (figures.labRetained) return <Alert severity="warning">{t("orders.refund.labKeptAfterSubmit", { amount })}</Alert>;
  if (!figures.sentToLab && type === "full") return <Alert severity="info">{t("orders.refund.cancelsLabInfo")}</Alert>;
  return null;
}

export function RefundOrderDialog({ order, open, onClose, onExited }: RefundOrderDialogProps) {
  const { t, i18n } = useTranslation();
  const locale = i18n.language;
  const { showToast } = useToast();
  const { capture } = useAnalytics();
  const refund = useRefundOrder();
  // The id is made once for the dialog's life; only a refused request that
  // differs from the next one gets it replaced.
  const identity = useRef<RequestIdentity>({ requestId: "", rejectedSignature: null });
  if (identity.current.requestId === "") identity.current = { requestId: crypto.randomUUID(), rejectedSignature: null };
  const submitting = useRef(false);
  const [type, setType] = useState<RefundType>("full");
  const [amountText, setAmountText] = useState("");
  const [reason, setReason] = useState<RefundReason>("requested_by_customer");
  const [note, setNote] = useState("");
  const [failure, setFailure] = useState<{ code: string; error: unknown } | null>(null);
  const reference = useErrorReference(failure?.error);
  useOpenedOnce(order.id, open);

  const pending = refund.isPending;
  const figures = refundFigures(order, { type, amountText });
  const canSubmit = canSubmitRefund(figures, type, pending);
  const refundable = moneyText(figures.refundableCents, locale);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!canSubmit || submitting.current) return;
    submitting.current = true;
    const signature = refundSignature(type, figures.refundAmountCents, reason);
    identity.current = identityForSubmit(identity.current, signature, () => crypto.randomUUID());
    setFailure(null);
    const body = refundRequestBody({ type, refundRequestId: identity.current.requestId, reason, note, amountCents: figures.refundAmountCents });
    try {
      const created = await refund.mutateAsync({ orderId: order.id, body });
      capture("order_refund_submitted", {
        orderId: order.id,
        refundType: type,
        amountCents: created.amountCents,
        reason,
        labSubmitted: figures.labRetained,
      });
      showToast(t("orders.refund.success"), "success");
      onClose();
    } catch (error) {
      const code = refundErrorCode(error);
      identity.current = identityAfterFailure(identity.current, signature, error);
      if (isRefundRejection(error)) log.warn("Order refund request rejected", { orderId: order.id, errorCode: code });
      else log.error("Order refund request failed", { orderId: order.id, errorCode: code });
      capture("order_refund_failed", { orderId: order.id, errorCode: code });
      setFailure({ code, error });
    } finally {
      submitting.current = false;
    }
  };

  return (
    <AppDialog open={open} onClose={onClose} onExited={onExited} title={t("orders.refund.title")} width="sm" pending={pending}>
      <DialogForm onSubmit={(event) => void submit(event)}>
        <DialogContent sx={{ display: "grid", gap: 2.5 }}>
          <Typography variant="body2" color="text.secondary">
            {t(figures.labRetained ? "orders.refund.proportionalExplainerLabKept" : "orders.refund.proportionalExplainer")}
          </Typography>
          <RefundAlert figures={figures} type={type} locale={locale} />
          <FormControl component="fieldset" disabled={pending}>
            <FormLabel component="legend" id="refund-order-type-label">
              {t("orders.refund.typeLegend")}
            </FormLabel>
            <RadioGroup aria-labelledby="refund-order-type-label" value={type} onChange={(event) => setType(event.target.value === "partial" ? "partial" : "full")}>
              <FormControlLabel value="full" control={<Radio />} label={t("orders.refund.typeFull", { amount: refundable })} />
              <FormControlLabel value="partial" control={<Radio />} label={t("orders.refund.typePartial")} />
            </RadioGroup>
          </FormControl>
          {type === "partial" && (
            <MoneyField
              id="refund-order-amount"
              required
              fullWidth
              disabled={pending}
              label={t("orders.refund.amountLabel")}
              value={amountText}
              onChange={setAmountText}
              error={figures.showAmountError}
              helperText={
                figures.showAmountError
                  ? t("orders.refund.amountInvalid", { min: moneyText(1, locale), amount: refundable })
                  : t("orders.refund.refundableHint", { amount: refundable })
              }
            />
          )}
          {figures.showNetCost && (
            <Typography variant="body2" sx={{ fontWeight: 600 }} data-testid="refund-net-cost">
              {t("orders.refund.netCostToYou", { amount: moneyText(figures.takenFromBalanceCents, locale) })}
            </Typography>
          )}
          <FormSelect<string>
            id="refund-order-reason"
            required
            fullWidth
            disabled={pending}
            label={t("orders.refund.reasonLabel")}
            helperText={t("orders.refund.reasonHelper")}
            value={reason}
            onChange={(event) => isReason(event.target.value) && setReason(event.target.value)}
          >
            {REFUND_REASONS.map((value) => (
              <MenuItem key={value} value={value}>
                {t(`orders.refund.reasons.${value}`)}
              </MenuItem>
            ))}
          </FormSelect>
          <FormTextField
            id="refund-order-note"
            fullWidth
            multiline
            minRows={2}
            disabled={pending}
            label={t("orders.refund.noteLabel")}
            helperText={t("orders.refund.noteHelper", { used: note.length, max: NOTE_MAX_LENGTH })}
            value={note}
            onChange={(event) => setNote(event.target.value.slice(0, NOTE_MAX_LENGTH))}
            inputProps={{ maxLength: NOTE_MAX_LENGTH }}
          />
          {failure !== null && (
            <Alert severity="error">
              {t(refundErrorKey(failure.code))}
              {reference !== undefined && (
                <Box component="span" sx={{ display: "block", typography: "caption" }}>
                  {reference}
                </Box>
              )}
            </Alert>
          )}
        </DialogContent>
        <DialogActionsRow onCancel={onClose} cancelLabel={t("orders.refund.cancel")} pending={pending}>
          <Button type="submit" variant="contained" color="error" loading={pending} disabled={!canSubmit}>
            {t("orders.refund.confirm", { amount: moneyText(figures.refundAmountCents, locale) })}
          </Button>
        </DialogActionsRow>
      </DialogForm>
    </AppDialog>
  );
}
