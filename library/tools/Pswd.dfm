object FormPswd: TFormPswd
  Left = 300
  Top = 200
  BorderStyle = bsDialog
  Caption = '輸入密碼'
  ClientHeight = 105
  ClientWidth = 330
  Position = poScreenCenter
  Font.Name = '細明體'
  Font.Height = -15
  Font.Charset = CHINESEBIG5_CHARSET
  object Label1: TLabel
    Left = 12
    Top = 12
    Caption = ''
  end
  object Edit1: TEdit
    Left = 12
    Top = 36
    Width = 306
    Height = 23
    PasswordChar = '*'
  end
  object OKBtn: TButton
    Left = 12
    Top = 70
    Width = 94
    Height = 27
    Caption = '完成'
    Default = True
    ModalResult = 1
    OnClick = OKBtnClick
  end
  object SkipBtn: TButton
    Left = 118
    Top = 70
    Width = 94
    Height = 27
    Caption = '略過'
    ModalResult = 5
  end
  object AbortBtn: TButton
    Left = 224
    Top = 70
    Width = 94
    Height = 27
    Caption = '放棄'
    Cancel = True
    ModalResult = 3
  end
end
