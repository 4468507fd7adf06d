// The school's data processing agreements: the active one, those awaiting
// signatures (polled while any is out), the ones no longer in force, and
// starting, reminding, removing, invalidating, viewing and downloading.
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import CircularProgress from "@mui/material/CircularProgress";
import IconButton from "@mui/material/IconButton";
import Link from "@mui/material/Link";
import Menu from "@mui/material/Menu";
import MenuItem from "@mui/material/MenuItem";
import Stack from "@mui/material/Stack";
import Typography from "@mui/material/Typography";
import { isApiError, useApiClient } from "@lumenfold/api-client";
import { useRuntimeConfig } from "@lumenfold/runtime-config";
import {
  ConfirmDialog,
  DpaInactiveCallout,
  DpaPendingCallout,
  DpaSignedCallout,
  EllipsisVerticalIcon,
  useToast,
} from "@lumenfold/workspace-ui";
import { useQueryClient } from "@tanstack/react-query";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

import { useErrorReference } from "../logging/use-error-reference";
import { useProfile } from "../profile/use-profile";
import { invokeCore } from "../shell-bridge/core-commands";
import { BlockerDialog, SignedViewDialog, StartDialog } from "./agreement-dialogs";
import { getAgreement } from "./school-api";
import { schoolKeys } from "./school-keys";
import type { Dpa, School } from "./school-record";
import { agreementBuckets, inactiveBadge, signedDpaFileName, startBlocker, type StartBlocker } from "./school-rules";
import {
  useAgreements,
  useInvalidateAgreement,
  useRemoveAgreement,
  useResendAgreementLink,
  useStartAgreement,
} from "./use-schools";

const POLL_MS = 10_000;

const isOut = (dpa: Dpa) => dpa.status === "draft" || dpa.status === "pending_signature";

export interface AgreementManagerHandle {
  start: () => void;
}

export interface AgreementManagerProps {
  school: School;
  /** Set by the page to start the flow from outside (the `action` search field). */
  startRequest?: number;
}

export function AgreementManager({ school, startRequest }: AgreementManagerProps) {
  const { t, i18n } = useTranslation("schools");
  const { showToast } = useToast();
  const queryClient = useQueryClient();
  const client = useApiClient();
  const profile = useProfile();
  const dpaPage = new URL("/data-processing-agreements", useRuntimeConfig().publicSiteUrl).toString();
  const agreements = useAgreements(school.id, {
    refetchOnMount: "always",
    refetchOnWindowFocus: "always",
    refetchInterval: (query) => ((query.state.data as Dpa[] | undefined)?.some(isOut) === true ? POLL_MS : false),
  });
  const reference = useErrorReference(agreements.error);
  const start = useStartAgreement(school);
  const resend = useResendAgreementLink();
  const remove = useRemoveAgreement(school.id);
  const invalidate = useInvalidateAgreement(school.id);
  const [blocker, setBlocker] = useState<StartBlocker>();
  const [starting, setStarting] = useState(false);
  const [startFailed, setStartFailed] = useState(false);
  const [viewing, setViewing] = useState<Dpa>();
  const [removing, setRemoving] = useState<string>();
  const [invalidating, setInvalidating] = useState<string>();
  const [downloading, setDownloading] = useState<string>();

  // A pending agreement that came back signed changes the school's active agreement.
  const previous = useRef<Dpa[] | undefined>(undefined);
  useEffect(() => {
    const now = agreements.data;
    const before = previous.current;
    previous.current = now;
    if (before === undefined || now === undefined) return;
    const signedNow = now.some((dpa) => dpa.status === "signed" && before.some((old) => old.id === dpa.id && isOut(old)));
    if (signedNow) void queryClient.invalidateQueries({ queryKey: schoolKeys.all });
  }, [agreements.data, queryClient]);

  const beginStart = () => {
    const found = startBlocker(profile.data);
    if (found !== undefined) setBlocker(found);
    else {
      setStartFailed(false);
      setStarting(true);
    }
  };
  const lastRequest = useRef(startRequest);
  useEffect(() => {
    if (startRequest !== undefined && startRequest !== lastRequest.current) {
      lastRequest.current = startRequest;
      beginStart();
    }
  });

  const send = () =>
    start.mutate(undefined, {
      onSuccess: () => {
        showToast(t("dpaManager.startDialog.success"), "success");
        setStarting(false);
      },
      onError: () => setStartFailed(true),
    });

  const download = async (dpa: Dpa) => {
    setDownloading(dpa.id);
    try {
      const detail = await getAgreement(client, dpa.id);
      if (detail.pdfSignedUrl === undefined) throw new Error("no signed document");
      const result = await invokeCore("save_url_to_disk", {
        url: detail.pdfSignedUrl,
        suggestedFilename: signedDpaFileName(school.name, dpa.term.startsAt),
      });
      if (result.status === "saved") showToast(t("dpaManager.downloadSuccess"), "success");
    } catch {
      showToast(t("dpaManager.downloadError"), "error");
    } finally {
      setDownloading(undefined);
    }
  };

  const now = Date.now();
  const buckets = agreementBuckets(agreements.data ?? [], now);
  const archived = school.deletedAt !== undefined;
  const canStart = !archived && buckets.active === undefined && buckets.pending.length === 0;
  const locale = i18n.language;
  const viewButton = (dpa: Dpa) => (
    <Button size="small" onClick={() => setViewing(dpa)}>
      {t("dpaManager.viewSigned")}
    </Button>
  );
  const spinner = (dpa: Dpa) => downloading === dpa.id && <CircularProgress size={16} aria-label={t("dpaManager.menu.download")} />;

  return (
    <Box component="section" id="dpa" aria-labelledby="dpa-title">
      <Box sx={{ display: "flex", alignItems: "center", gap: 2, mb: 1 }}>
        <Typography id="dpa-title" variant="h5" sx={{ flex: 1 }}>
          {t("dpaManager.title")}
        </Typography>
        {canStart && (
          <Button variant="contained" onClick={beginStart}>
            {t("dpaManager.startCta")}
          </Button>
        )}
      </Box>
      <Typography variant="body2" color="text.secondary">
        {t("dpaManager.description")}
      </Typography>
      <Box sx={{ display: "flex", gap: 2, mb: 2, flexWrap: "wrap" }}>
        <Link href={dpaPage} target="_blank" rel="noopener noreferrer" aria-label={`${t("dpaManager.learnMoreLink")} ${t("dpaManager.opensInNewTab")}`}>
          {t("dpaManager.learnMoreLink")}
        </Link>
        <Link href={`${dpaPage}#whats-inside`} target="_blank" rel="noopener noreferrer" aria-label={`${t("dpaManager.viewTemplateLink")} ${t("dpaManager.opensInNewTab")}`}>
          {t("dpaManager.viewTemplateLink")}
        </Link>
      </Box>
      {agreements.isLoading ? (
        <Typography>{t("dpaManager.loading")}</Typography>
      ) : agreements.isError ? (
        <Box>
          <Typography color="error">{t("dpaManager.error")}</Typography>
          {reference !== undefined && <Typography variant="caption">{reference}</Typography>}
        </Box>
      ) : (
        <Stack spacing={2}>
          {buckets.active !== undefined ? (
            <Box data-testid="dpa-active">
              <DpaSignedCallout
                dpa={buckets.active}
                locale={locale}
                labels={{ badge: t("dpaManager.signedBadge"), validUntil: (date) => t("dpaManager.validUntil", { date }) }}
                actions={
                  <>
                    {viewButton(buckets.active)}
                    {spinner(buckets.active)}
                    <ActionsMenu
                      label={t("dpaManager.menu.openLabel")}
                      items={[
                        { label: t("dpaManager.menu.download"), run: () => void download(buckets.active!) },
                        { label: t("dpaManager.invalidateCta"), run: () => setInvalidating(buckets.active!.id), destructive: true },
                      ]}
                    />
                  </>
                }
              />
            </Box>
          ) : (
            (agreements.data ?? []).length === 0 && <Typography>{t("dpaManager.empty")}</Typography>
          )}
          {buckets.pending.map((dpa) => (
            <Box key={dpa.id} data-testid="dpa-pending">
              <DpaPendingCallout
                dpa={dpa}
                labels={{
                  badge: t("dpaManager.pending.badge"),
                  description: t("dpaManager.pending.awaitingSignature"),
                  invitedSigners: t("dpaManager.pending.invitedSigners"),
                }}
                actions={
                  <>
                    <Button
                      size="small"
                      disabled={resend.isPending}
                      onClick={() =>
                        resend.mutate(dpa.id, {
                          onSuccess: () => showToast(t("dpaManager.pending.resendSuccess"), "success"),
                          onError: () => showToast(t("dpaManager.pending.resendError"), "error"),
                        })
                      }
                    >
                      {t("dpaManager.pending.resendCta")}
                    </Button>
                    <ActionsMenu
                      label={t("dpaManager.menu.openLabel")}
                      items={[{ label: t("dpaManager.pending.removeCta"), run: () => setRemoving(dpa.id), destructive: true }]}
                    />
                  </>
                }
              />
            </Box>
          ))}
          {buckets.inactive.map((dpa) => (
            <Box key={dpa.id} data-testid="dpa-inactive">
              <DpaInactiveCallout
                dpa={dpa}
                locale={locale}
                labels={{
                  badge: inactiveBadge(dpa, now) === "expired" ? t("dpaManager.inactiveBadgeExpired") : t("dpaManager.inactiveBadgeSuperseded"),
                  inactiveOn: (date) => t("dpaManager.inactiveOn", { date }),
                }}
                actions={
                  <>
                    {viewButton(dpa)}
                    {spinner(dpa)}
                    <ActionsMenu label={t("dpaManager.menu.openLabel")} items={[{ label: t("dpaManager.menu.download"), run: () => void download(dpa) }]} />
                  </>
                }
              />
            </Box>
          ))}
        </Stack>
      )}

      {blocker !== undefined && <BlockerDialog blocker={blocker} onClose={() => setBlocker(undefined)} />}
      {starting && (
        <StartDialog
          school={school}
          profile={profile.data}
          profileLoading={profile.isLoading}
          sending={start.isPending}
          failed={startFailed}
          onSend={send}
          onClose={() => setStarting(false)}
        />
      )}
      {viewing !== undefined && (
        <SignedViewDialog
          dpaId={viewing.id}
          downloading={downloading === viewing.id}
          onDownload={() => void download(viewing)}
          onClose={() => setViewing(undefined)}
        />
      )}
      <ConfirmDialog
        open={removing !== undefined}
        loading={remove.isPending}
        onClose={() => setRemoving(undefined)}
        title={t("dpaManager.removeDialog.title")}
        message={
          <>
            <Typography>{t("dpaManager.removeDialog.body", { schoolName: school.name })}</Typography>
            <Typography variant="body2" color="text.secondary" sx={{ mt: 1 }}>
              {t("dpaManager.removeDialog.note")}
            </Typography>
          </>
        }
        confirmText={t("dpaManager.removeDialog.confirm")}
        cancelText={t("dpaManager.removeDialog.cancel")}
        confirmColor="error"
        onConfirm={() =>
          remove.mutate(removing!, {
            onSuccess: () => {
              showToast(t("dpaManager.removeDialog.success"), "success");
              setRemoving(undefined);
            },
            onError: (error) =>
              showToast(
                isApiError(error) && error.code === "DPA_REFERENCED_BY_ENGAGEMENT"
                  ? t("dpaManager.removeDialog.referencedError")
                  : t("dpaManager.removeDialog.error"),
                "error",
              ),
          })
        }
      />
      <ConfirmDialog
        open={invalidating !== undefined}
        loading={invalidate.isPending}
        onClose={() => setInvalidating(undefined)}
        title={t("dpaManager.invalidateDialog.title")}
        message={
          <>
            <Typography>{t("dpaManager.invalidateDialog.body", { schoolName: school.name })}</Typography>
            <Typography variant="body2" color="text.secondary" sx={{ mt: 1 }}>
              {t("dpaManager.invalidateDialog.note")}
            </Typography>
          </>
        }
        confirmText={t("dpaManager.invalidateDialog.confirm")}
        cancelText={t("dpaManager.invalidateDialog.cancel")}
        confirmColor="error"
        onConfirm={() =>
          invalidate.mutate(invalidating!, {
            onSuccess: () => {
              showToast(t("dpaManager.invalidateDialog.success"), "success");
              setInvalidating(undefined);
            },
            onError: () => showToast(t("dpaManager.invalidateDialog.error"), "error"),
          })
        }
      />
    </Box>
  );
}

interface MenuEntry {
  label: string;
  run: () => void;
  destructive?: boolean;
}

function ActionsMenu({ label, items }: { label: string; items: MenuEntry[] }): ReactNode {
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  return (
    <>
      <IconButton size="small" aria-label={label} aria-haspopup="menu" onClick={(event) => setAnchor(event.currentTarget)}>
        <EllipsisVerticalIcon />
      </IconButton>
      <Menu anchorEl={anchor} open={anchor !== null} onClose={() => setAnchor(null)}>
        {items.map((item) => (
          <MenuItem
            key={item.label}
            sx={item.destructive === true ? { color: "error.main" } : undefined}
            onClick={() => {
              setAnchor(null);
              item.run();
            }}
          >
            {item.label}
          </MenuItem>
        ))}
      </Menu>
    </>
  );
}
